// The kit host the screenshots run over: fixed settings and dates, no login, errors printed to
// standard error.
#pragma once

#include "kit/kithost.h"
#include "kit/startuploginhost.h"
#include "kit/systemmenu.h"

#include "com/error.h"

#include <cstdio>
#include <string>

// The program's version as the client shows it: "v" with the build's major and minor number.
inline std::string BuildVersion()
{
    // KESTRUNE_VERSION is cut before its second dot: "3.7.12" gives "v3.7". With one dot or none,
    // no second dot is found and the whole string follows the "v".
    const std::string full = KESTRUNE_VERSION;
    const size_t first = full.find('.');
    return "v" + full.substr(0, first == std::string::npos ? first : full.find('.', first + 1));
}

// Answers every host question with a constant, except the display factor and skin, which the
// caller sets on the two fields before building a window.
class SampleHost : public kit::KitHost, public kit::StartupLoginHost, public kit::SystemMenuDates {
public:
    double InterfaceDPIFactor() override { return factor; }
    std::string InterfaceSkinID() override { return skin; }
    std::string DataPath() override { return {}; }
    bool StartupLogin() override { return false; }
    bool ConnectionSavePassword() override { return false; }
    std::string Username() override { return {}; }
    std::string Password() override { return {}; }
    std::string Version() override { return BuildVersion(); }
    // Prints "module.procedure: description" to standard error and returns GoOn, so a failing
    // procedure does not stop the rendering.
    kit::ErrorAction HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                 kit::ProcedureKind) override
    {
        std::fprintf(stderr, "%.*s.%.*s: %s\n", int(module.size()), module.data(), int(procedure.size()),
                     procedure.data(), error.Description().c_str());
        return kit::ErrorAction::GoOn;
    }
    void UserLogin(const std::string &, const std::string &) override {}
    void ShowLoginWindow(QWidget *) override {}
    std::string LastDatabaseUpdate() override { return "2024-03-05 14:07:09"; }
    std::string AutoLastCheck() override { return "2024-03-06 09:00:00"; }
    std::string AutoNextCheck() override { return "2024-03-07 09:00:00"; }

    // Returned as the display factor; main uses 1.0 and 0.8.
    double factor = 1.0;
    // Returned as the skin id; empty by default.
    std::string skin;
};

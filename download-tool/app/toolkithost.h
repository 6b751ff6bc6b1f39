// The download tool as the window kit's host: the display factor and skin from the tool's
// settings, and its error entry.
#pragma once

#include "kit/kithost.h"

namespace ksdownload {

class DownloadHost;

class ToolKitHost : public kit::KitHost {
public:
    // The values the windows use until a run of Main has made the tool's settings.
    ToolKitHost(double factor, std::string skinID);

    // Errors of the windows go to the program's error entry once it is set; before, the windows
    // go on.
    void SetProgram(DownloadHost *program) { m_program = program; }

    double InterfaceDPIFactor() override;
    std::string InterfaceSkinID() override;
    std::string DataPath() override { return {}; }
    // The tool shows no version.
    std::string Version() override { return {}; }
    kit::ErrorAction HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                 kit::ProcedureKind kind) override;
    std::string_view ProjectTitle() const override;

private:
    double m_factor;
    std::string m_skinID;
    DownloadHost *m_program = nullptr;
};

} // namespace ksdownload

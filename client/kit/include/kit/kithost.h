// What every window of the kit needs of the program that shows it: a few settings, the version and
// the error entry. The client's core (and the download tool) implement KitHost; tests use a fake.
// The kit keeps no state of its own between calls.
#pragma once

#include "logger/procedure.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace com {
class Error;
}

namespace kit {

// The step runner's mode for event handlers (loads, clicks, timers); routines use its default,
// going on regardless.
inline constexpr auto FollowAnswer = logger::Procedure::OnError::FollowAnswer;

// The answers of the error entry: leave the procedure, run the failing statement again, or go on
// with the next one. Any other number counts as leave.
enum class ErrorAction : int16_t { Leave = 3, Retry = 4, GoOn = 5 };

// How a procedure reports its errors. Event handlers (loads, clicks, timers) follow the entry's
// answer; routines and a window's own helpers (layout, outline) go on whatever it says.
// EventHandler: both display flags on, the answer followed; Routine: flags off, goes on regardless;
// Quiet: flags off, the answer followed (the tray class, whose errors are logged, never shown).
enum class ProcedureKind { EventHandler, Routine, Quiet };

// The message window's answers (frmgeneric.h): a dialog result, or none when the window closed
// without a button.
inline constexpr int32_t AnswerNone = 0;
inline constexpr int32_t AnswerOK = 1;
inline constexpr int32_t AnswerYes = 6;
inline constexpr int32_t AnswerNo = 7;

class KitHost {
public:
    KitHost();
    virtual ~KitHost();
    // The error entry below refers to this host.
    KitHost(const KitHost &) = delete;
    KitHost &operator=(const KitHost &) = delete;

    // 96 divided by the display scaling value: the factor every window multiplies its twips by.
    virtual double InterfaceDPIFactor() = 0;
    // The co-brand skin identifier, as stored (the windows upper-case it).
    virtual std::string InterfaceSkinID() = 0;
    // The data folder, as stored.
    virtual std::string DataPath() = 0;

    // The program's version text ("v1.8"), shown by the splash and version windows.
    virtual std::string Version() = 0;

    // The program's error entry: logs the error for module.procedure and answers what the
    // failing procedure does next (always GoOn for a Routine).
    virtual ErrorAction HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                    ProcedureKind kind) = 0;

    // The program's title: the first part of the source of a failure that brings none.
    virtual std::string_view ProjectTitle() const { return "Kestrune Client"; }

    // HandleError in the shape of the shared step runner (logger::Procedure): a procedure that
    // goes on regardless reports as a Routine and goes on whatever the entry answers.
    logger::ErrorEntry &ErrorEntry() { return m_entry; }
    // The same for the procedures of ProcedureKind::Quiet.
    logger::ErrorEntry &QuietErrorEntry() { return m_quietEntry; }

    // Whether windows give their controls balloon tips, read when a window loads.
    virtual bool InterfaceEnableTooltips() { return true; }

private:
    class Entry final : public logger::ErrorEntry {
    public:
        Entry(KitHost &host, bool quiet) : m_host(host), m_quiet(quiet) {}
        std::string_view Project() const override { return m_host.ProjectTitle(); }
        int32_t HandleError(int32_t number, std::string_view description, std::string_view source,
                            std::string_view module, std::string_view procedure, bool goOn) override;

    private:
        KitHost &m_host;
        bool m_quiet;
    };

    Entry m_entry{*this, false};
    Entry m_quietEntry{*this, true};
};

} // namespace kit

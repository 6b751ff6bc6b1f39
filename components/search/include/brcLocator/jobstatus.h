// The job status shared by Search, Compare and Filter.
#pragma once

#include <cstdint>

namespace brcLocator {

// Start is accepted in Idle, Complete and Cancelled (which first becomes Idle); Cancel acts only
// while Processing.
enum class JobStatus : int16_t {
    Idle = 0,       // no job yet, or a cancelled job was acknowledged by Start
    Timer = 1,      // Start armed the timer; the job has not begun
    Processing = 2, // the job's body is running
    Complete = 3,   // the last job ended normally (or ran inline)
    Cancelled = 255,
};

using brcSearchStatus = JobStatus;
using brcCompareStatus = JobStatus;
using brcFilterStatus = JobStatus;

// Bits of FileAttributes and FolderAttributes; stored and returned only (not the platform's
// attribute bits).
enum class brcAttributes : int16_t { Archive = 1, ReadOnly = 2, Hidden = 4, System = 8 };

// Bits of FileProperties; stored and returned only.
enum class brcProperties : int16_t { None = 0, Checksum = 1, Size = 2, version = 4, Date = 8 };

} // namespace brcLocator

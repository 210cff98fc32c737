#pragma once
// The flags of a trace line. The same bits form the LogCategories mask of the settings: a line is
// written when (its flags AND LogCategories) is not 0.

namespace KvLogging {

enum LogFlag : unsigned long {
    LogFlagInfo = 0x10,          // information; level 0..15 in the low four bits (LogFlagInfoLevel)
    LogFlagException = 0x20,     // an exception was caught
    LogFlagWarning = 0x40,
    LogFlagError = 0x80,
    LogFlagStatus = 0x100,
    LogFlagDebug = 0x200,
    LogFlagEntry = 0x400,        // written by function traces
    LogFlagExit = 0x800,         // written by function traces
    LogFlagModuleMask = 0xF000,
    LogFlagLock = 0x2000000,
    LogFlagParameters = 0x4000000,  // entry line that carries the parameters (always with 0x400)
    LogFlagDebugger = 0x8000000,    // the line also goes to the debugger
    LogFlagReturn = 0x10000000,     // return-value line of a function trace; no tag
    LogFlagErrorText = 0x20000000,  // the error text after a failing function's exit line
    LogFlagHeader = 0x40000000      // log-file header lines
};

// Information of a level (0 is the most important, 15 the most detailed).
constexpr unsigned long LogFlagInfoLevel(unsigned int level)
{
    return LogFlagInfo | (level & 0xF);
}

// LogOptions switches (the low 16 bits are the file size limit in KB).
enum LogOption : unsigned long {
    LogOptionSizeLimitMask = 0x0000FFFF,
    LogOptionCreateEmpty = 0x00010000,
    LogOptionTempFile = 0x00020000,
    LogOptionRotate = 0x00030000,
    LogOptionDebugger = 0x00080000,
    LogOptionModuleList = 0x00100000,
    LogOptionIndent = 0x00200000,
    LogOptionDuration = 0x00400000,
    LogOptionCompactTime = 0x00800000,
    LogOptionDate = 0x01000000,
    LogOptionTime = 0x02000000,
    LogOptionProcessId = 0x04000000,
    LogOptionThreadId = 0x08000000,
    LogOptionSincePrevious = 0x10000000,
    LogOptionLineNumber = 0x20000000
};

} // namespace KvLogging

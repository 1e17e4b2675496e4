#pragma once

#include <string>

// What the presenter is told, and the client log gets, when SETTING.ini
// cannot be saved or read: the folder or file and the reason, in the
// program's words. Thread: any; pure functions.

// The reason for an errno value of a failed read or write: a read-only or
// full disk, no permission, a locked file, a missing folder, a file too
// large; any other as its number.
[[nodiscard]] std::string FileErrorReason(int error);

// The box for a save of settingsPath that failed with error. At quit the
// changes are gone; at the settings dialog's OK they stay in use and are
// saved again at quit.
[[nodiscard]] std::string SaveFailureText(const std::string& settingsPath, int error, bool bAtQuit);
[[nodiscard]] std::string SaveFailureLogLine(const std::string& settingsPath, int error);

// The box for a settings file found unreadable at start (readError), which
// was renamed to keptAs, or could not be moved (moveError, keptAs empty).
[[nodiscard]] std::string UnreadableFileText(
    const std::string& settingsPath, int readError, const std::string& keptAs, int moveError);
[[nodiscard]] std::string UnreadableFileLogLine(
    const std::string& settingsPath, int readError, const std::string& keptAs, int moveError);

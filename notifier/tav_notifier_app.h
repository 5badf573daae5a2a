#pragma once

#include "ui/text/language_file.h"

// The notifier program: reads its language file and command line, puts up its window and runs until a
// quit reaches the window, the command line has no keyword, or the session ends.
class CTAVNotifierApp {
public:
    int InitInstance(int argc, char** argv);
};

// Tells the user with the message box "ERROR" and the log why the language file could not be used.
class MessageBoxLanguageReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override;
};

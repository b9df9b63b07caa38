// The program driver: start-up, the title, the printer stream, and the
// forms loop with the copy-file dialogue and the another-form question.
#include "forms/program_driver.h"

#include "forms/copy_file.h"
#include "forms/form_screen.h"
#include "forms/form_state.h"
#include "forms/line_history.h"
#include "forms/title_help_screens.h"
#include "platform/failure.h"
#include "platform/printer.h"
#include "typing/line_editor.h"
#include "typing/printer_readiness.h"

FormObserver formObserver = {
    .lineDone = nullptr,
    .copyCreated = nullptr,
    .copyClosing = nullptr,
};

namespace {

constexpr int16_t kLineLimit = 80;

void Notify(void (*hook)()) {
    if (hook != nullptr) hook();
}

// Upper-cases the letters a to z only.
unsigned char UpperCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// Rows 18 to 20: whether to copy the lines, and to which path.
void AskForCopyFile() {
    MoveCursor(kQuestionColumn, kQuestionRow);
    WriteText("Do you want the output to go also to a File?  Y/N  ");
    unsigned char answer = UpperCase(ReadRawKey());
    WriteChar(answer);
    if (answer == 'Y') {
        MoveCursor(kQuestionColumn, kPathPromptRow);
        WriteText("Please Enter The Path TO and Name OF the file you wish to create.");
        MoveCursor(kQuestionColumn, kPathEntryRow);
        // CreateCopyFile takes its path from formState.copyFileName, so the name is stored first.
        formState.copyFileName = ReadLineEcho();
        CreateCopyFile();
        Notify(formObserver.copyCreated);
    }
    MoveCursor(kQuestionColumn, kQuestionRow);
    ClearToLineEnd();
    MoveCursor(1, kPathPromptRow);
    ClearToLineEnd();
    MoveCursor(kQuestionColumn, kPathEntryRow);
    ClearToLineEnd();
    if (answer == 'Y') {
        MoveCursor(kQuestionColumn, kPathPromptRow);
        WriteText("FILE BEING WRITTEN TO: ");
        WriteText(formState.copyFileName);
    }
    // Any key but y or Y counts as no. This is set on both paths, so a Y from the previous form
    // cannot carry over.
    formState.copyToFile = answer == 'Y';
}

}  // namespace

bool RunForm() {
    ClearScreen();
    WaitForPrinter();
    // The state outlives a form: quitRequested is still true from the Esc that ended the last one
    // and would stop this one after its first line.
    formState.quitRequested = false;
    formState.column = 1;
    formState.lineNumber = 1;
    formState.linesSinceFormFeed = 0;
    formState.tabLine = 0;
    formState.amountRemembered = false;
    DrawFormScreen();
    AskForCopyFile();
    DrawFormFooter();
    // The last form may have stopped mid-cycle, say at slot 3; from 0 the first line takes slot 1,
    // which also blanks the history rows.
    ClearLineHistory();
    // The test comes last, so the line on which Esc was pressed is still copied and recorded. The
    // slot advances before recording, since RecordHistoryLine ignores index 0.
    do {
        NextHistorySlot();
        EditLine(kLineLimit);
        // Copied before lineDone runs, because that hook may count on the copy holding the line.
        if (formState.copyToFile) WriteCopyLine(formState.lastLine);
        RecordHistoryLine(formState.lastLine);
        Notify(formObserver.lineDone);
    } while (!formState.quitRequested);
    if (formState.copyToFile) {
        Notify(formObserver.copyClosing);
        CloseCopyFile();
    }
    EndPrinterForm();
    MoveCursor(kQuestionColumn, kQuestionRow);
    WriteText("DO YOU WISH TO DO ANOTHER FORM?  Y/N  ");
    return UpperCase(ReadDeviceKey()) == 'Y';
}

int RunProgram(const ConsoleDevice* device) {
    ResetProgramState();
    programEndMessage.Clear();
    programEndExplanation[0] = '\0';
    // Notes already taken (a signal during start-up) stand: they are acted on at the first write.
    StartConsole(device);
    StartKeyboard();
    // A ProgramEnd thrown at any depth of a form unwinds to the catch, which returns its status
    // and skips the final screen clearing.
    try {
        ShowTitleScreen();
        OpenPrinter();
        while (RunForm()) {
        }
        SetAttribute(kNormalAttribute);
        ClearScreen();
        PresentScreen();
        return 0;
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

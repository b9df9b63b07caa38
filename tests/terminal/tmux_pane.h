// The real program in a real terminal: penwick in a pane of a private tmux
// server, driven by keys and read back from the pane, with the shell
// commands the end-to-end tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "scenario.h"

// A shell command's exit status and standard output.
struct CommandResult {
    int status;
    std::string output;
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = popen(("{ " + command + "; } 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// One private tmux server with one pane of 80 columns and 25 rows (or
// rows) running penwick through pane_run.sh; the server is killed when the
// pane goes, even on failure.
class TmuxPane {
  public:
    // extraArguments go after "--printer printout.txt" (a later --printer
    // wins); withoutStandardOutput starts penwick with descriptor 1 closed;
    // settings, when not empty, is the user's settings file.
    TmuxPane(const std::string& term, const std::string& extraArguments = "",
             bool withoutStandardOutput = false, int rows = 25, const std::string& settings = "") {
        // The tmux server inherits our signal mask; with SIGCHLD blocked (as
        // some test runners leave it) it would never learn a pane's status.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGCHLD, SIG_DFL);
        char folderTemplate[] = "/tmp/penwick-tmux-XXXXXX";
        folder = mkdtemp(folderTemplate);
        socket = folder + "/tmux.socket";  // private, and gone with the folder
        printout = folder + "/printout.txt";
        if (!settings.empty()) {
            std::filesystem::create_directories(folder + "/penwick");
            std::ofstream(folder + "/penwick/penwick.conf") << settings;
        }
        std::string program =
            std::string(PENWICK_BINARY) + " --printer " + Quote(printout) + " " + extraArguments;
        if (withoutStandardOutput) program = "sh -c 'exec \"$0\" \"$@\" >&-' " + program;
        // The user's own settings file stays out of the test.
        std::string pane = "env -u NO_COLOR LANG=C.UTF-8 XDG_CONFIG_HOME=" + Quote(folder) +
                           " sh " +
                           Quote(std::string(PENWICK_TEST_DATA) + "/terminal/pane_run.sh") + " " +
                           Quote(folder) + " " + program;
        started = Tmux("-f /dev/null start-server \\; set -g default-terminal " + term +
                       " \\; set -g remain-on-exit on \\; set -g status off \\; "
                       "new-session -d -x 80 -y " +
                       std::to_string(rows) + " " + Quote(pane))
                      .status == 0;
    }
    ~TmuxPane() {
        Tmux("kill-server");
        std::filesystem::remove_all(folder);
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    CommandResult Tmux(const std::string& arguments) const {
        return RunCommand("tmux -S " + Quote(socket) + " " + arguments);
    }
    // The pane's text; with escapes, its colours too.
    std::string Screen(bool escapes = false) const {
        return Tmux(std::string("capture-pane -p") + (escapes ? " -e" : "")).output;
    }
    // Polls the pane until text shows, for at most ten seconds.
    bool WaitFor(const std::string& text, bool escapes = false) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Screen(escapes).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));  // between polls
        }
        return false;
    }
    // A format of the pane, such as #{cursor_flag}.
    std::string Format(const std::string& format) const {
        std::string value = Tmux("display -p " + Quote(format)).output;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        return value;
    }
    void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }
    void Text(const std::string& text) const { Tmux("send-keys -l " + Quote(text)); }
    // Esc, then a pause longer than the escape delay so the next key is its own.
    void Escape() const {
        Keys("Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // penwick's exit status as pane_run.sh saw it, also when the terminal
    // went away; -1 while it runs.
    int ProgramStatus() const {
        std::string status = FileText(folder + "/status");
        return status.empty() ? -1 : std::stoi(status);
    }
    pid_t ProgramPid() const {
        std::string pid = FileText(folder + "/pid");
        return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
    }

    // After penwick ended: its status (as the shell saw it), the terminal
    // given back, and a shell that works.
    void ExpectEndWith(int status) const {
        ASSERT_TRUE(WaitFor("penwick ended with status " + std::to_string(status))) << Screen();
        EXPECT_EQ(FileText(folder + "/modes-before"), FileText(folder + "/modes-after"));
        EXPECT_EQ(Format("#{alternate_on}"), "0");
        EXPECT_EQ(Format("#{cursor_flag}"), "1");
        EXPECT_NE(Screen().find("shell before penwick"), std::string::npos) << Screen();
        Text("echo answer-$((6*7))");
        Keys("Enter");
        EXPECT_TRUE(WaitFor("answer-42")) << Screen();
        Text("exit");
        Keys("Enter");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Format("#{pane_dead}") != "1" && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_EQ(Format("#{pane_dead}"), "1") << Screen();
    }

    std::string socket;
    std::string folder;
    std::string printout;
    bool started = false;
};

// The scenario harness: the whole program on the scripted console and
// printer, a list of keys in; the screen, printer bytes, copy file,
// standard output and exit status out.
#pragma once

#include <string>
#include <vector>

#include "scripted_console.h"
#include "scripted_printer.h"

// Fresh scripted console and printer and a captured standard output, for a
// run of the whole program (which starts its own state and console).
void ResetScenario();
// Runs the program on the keys; returns its exit status.
int RunScripted(const std::vector<int>& keys, const ConsoleDevice* device = &scriptedConsoleDevice);

// How much of the program's start a test of single procedures wants: the
// keyboard's start puts the highlight in force.
enum class ConsoleStart { kConsoleOnly, kWithKeyboard };
// For tests that call console, screen or typing procedures directly: a fresh
// scenario and program state, then the console started on device as the
// program starts it.
void StartConsoleScenario(ConsoleStart start = ConsoleStart::kWithKeyboard,
                          const ConsoleDevice* device = &scriptedConsoleDevice);

// What the program wrote to its standard output.
std::string StandardOutputText();
// Reads a whole file; empty when missing, and then *found (when given) is false.
std::string FileText(const std::string& path, bool* found = nullptr);

// The keys that reach the first line of a form without a copy file: the
// copy-file question answered N.
std::vector<int> FormWithoutCopy();
// Appends b to a.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b);

// A temporary folder for one test, removed with it.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    std::string File(const std::string& name) const { return path + "/" + name; }
};

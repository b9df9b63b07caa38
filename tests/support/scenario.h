// The scenario harness: the whole program on the scripted console and
// printer, a list of keys in; the screen, printer bytes, copy file,
// standard output and exit status out.
#pragma once

#include <string>
#include <vector>

#include "scripted_console.h"
#include "scripted_printer.h"

// Fresh console, printer, program state and a captured standard output.
void ResetScenario();
// Runs the program on the keys; returns its exit status.
int RunScripted(const std::vector<int>& keys);
// What the program wrote to its standard output.
std::string StandardOutputText();
// Reads a whole file; empty when missing.
std::string FileText(const std::string& path);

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

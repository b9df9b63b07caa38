// Reads back where texttopdf put each character of a job on its page: the
// PDF's content streams hold "x y Td" and "<glyphs> Tj"; the font carries
// no map back to characters, so glyphs are named by a key job that printed
// every character in a known order.
#pragma once

#include <map>
#include <string>
#include <vector>

// One character on a page, in points from the page's left and top edges
// (y is the baseline).
struct PdfCharacter {
    char character;  // '?' for a glyph the key does not name
    double x;
    double baseline;
};

// One PDF document of a job as the device received it.
struct PdfJob {
    std::string pdf;                     // from %PDF to %%EOF
    std::string header;                  // what came before it (PJL)
    double pageWidth = 0;                // points, of the first page
    double pageHeight = 0;               // points, of the first page
    int pages = 0;                       // page objects
    std::vector<std::vector<int>> runs;  // the glyphs of each Tj, in order
    std::vector<double> runX;            // where each run starts
    std::vector<double> runBaseline;     // its baseline, from the top
};

// The PDF documents in what a device received, each with its PJL header.
std::vector<PdfJob> SplitPdfJobs(const std::string& received);

// Maps glyph numbers to characters from a job of one line holding the
// characters of `keyText` in order.
std::map<int, char> GlyphKey(const PdfJob& keyJob, const std::string& keyText);

// Every character of the job, with 7.2 pt per character within a run.
std::vector<PdfCharacter> JobCharacters(const PdfJob& job, const std::map<int, char>& key);

// The characters of the job as text lines by baseline, top first; blanks
// kept, so a character's place in its line string is its column - 1 when
// the run starts at column 1.
std::vector<std::string> JobLines(const PdfJob& job, const std::map<int, char>& key);

// The printable ASCII characters but the blank and '_', for a key job.
std::string KeyCharacters();

/*
 * Turns the raw bytes a printer received into characters with page positions. SplitPdfJobs cuts
 * the bytes into PDF documents and parses each into runs of glyph numbers with their start points.
 * GlyphKey pairs the glyphs of a known job with known text, and JobCharacters and JobLines use
 * that map to name the glyphs of other jobs. Parsing is by plain text search, not by a general PDF
 * reader.
 */
#include "pdf_text.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

constexpr double kColumnPoints = 7.2;

// Inflates a FlateDecode stream; empty when it is not one.
std::string Inflate(const std::string& data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return "";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[16384];
    int result = Z_OK;
    // Each pass yields at most 16384 bytes. The loop goes on while inflate returns Z_OK and stops
    // at the stream's end or on an error, which is also how zlib answers once truncated input runs
    // out.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : "";
}

// Reads the text operators of one content stream into the job.
void ReadContent(const std::string& content, PdfJob* job) {
    std::istringstream in(content);
    std::vector<double> numbers;
    double x = 0;
    double y = 0;
    std::string token;
    while (in >> token) {
        if (token == "BT") {
            x = y = 0;
        } else if (token == "Td" && numbers.size() >= 2) {
            // Td moves relative to the previous position, so the offsets add up until BT sets them
            // back to zero. Its operands are the last two numbers read.
            x += numbers[numbers.size() - 2];
            y += numbers[numbers.size() - 1];
        } else if (token.front() == '<' && token.back() == '>' && token.size() >= 2) {
            std::vector<int> glyphs;
            std::string hex = token.substr(1, token.size() - 2);
            // Four hex digits make one glyph number: 00240025 gives 36 and 37. Digits left over at
            // the end are dropped.
            for (size_t i = 0; i + 4 <= hex.size(); i += 4)
                glyphs.push_back(
                    static_cast<int>(std::strtol(hex.substr(i, 4).c_str(), nullptr, 16)));
            job->runs.push_back(glyphs);
            job->runX.push_back(x);
            // PDF measures upwards from the bottom edge: on a page 792 points high, y 720 becomes
            // a baseline 72 from the top. ReadPdf must therefore read the page height before any
            // stream.
            job->runBaseline.push_back(job->pageHeight - y);
        }
        char* end = nullptr;
        double number = std::strtod(token.c_str(), &end);
        if (end != token.c_str() && *end == '\0') {
            numbers.push_back(number);
        } else {
            // A token that is not a number ends the operand list, so older numbers cannot reach a
            // later Td.
            numbers.clear();
        }
    }
}

void ReadPdf(PdfJob* job) {
    const std::string& pdf = job->pdf;
    size_t box = pdf.find("/MediaBox [");
    if (box != std::string::npos) {
        std::istringstream numbers(pdf.substr(box + 11, 80));
        double x0 = 0, y0 = 0;
        numbers >> x0 >> y0 >> job->pageWidth >> job->pageHeight;
    }
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1)) {
        // The page tree's /Type /Pages matches the search too, but is not a page.
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++job->pages;
    }
    for (size_t at = pdf.find("stream"); at != std::string::npos; at = pdf.find("stream", at + 6)) {
        // This match is the tail of an endstream, not the start of a stream.
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
        size_t start = at + 6;
        if (pdf.compare(start, 2, "\r\n") == 0) {
            start += 2;
        } else if (pdf[start] == '\n') {
            ++start;
        } else {
            continue;
        }
        size_t end = pdf.find("endstream", start);
        if (end == std::string::npos) break;
        std::string content = Inflate(pdf.substr(start, end - start));
        if (content.find("BT") != std::string::npos && content.find(" Tf ") != std::string::npos)
            ReadContent(content, job);
        at = end;
    }
}

}  // namespace

std::vector<PdfJob> SplitPdfJobs(const std::string& received) {
    std::vector<PdfJob> jobs;
    size_t from = 0;
    for (;;) {
        size_t start = received.find("%PDF", from);
        if (start == std::string::npos) break;
        size_t end = received.find("%%EOF", start);
        if (end == std::string::npos) break;
        PdfJob job;
        job.header = received.substr(from, start - from);
        job.pdf = received.substr(start, end + 5 - start);
        ReadPdf(&job);
        jobs.push_back(job);
        from = end + 5;
    }
    return jobs;
}

std::map<int, char> GlyphKey(const PdfJob& keyJob, const std::string& keyText) {
    std::map<int, char> key;
    size_t index = 0;
    for (const std::vector<int>& run : keyJob.runs) {
        for (int glyph : run) {
            if (index < keyText.size()) key[glyph] = keyText[index];
            // The index runs on across runs, so a line split into several runs still lines up with
            // keyText.
            ++index;
        }
    }
    return key;
}

std::vector<PdfCharacter> JobCharacters(const PdfJob& job, const std::map<int, char>& key) {
    std::vector<PdfCharacter> characters;
    for (size_t r = 0; r < job.runs.size(); ++r) {
        for (size_t i = 0; i < job.runs[r].size(); ++i) {
            auto found = key.find(job.runs[r][i]);
            char c = found != key.end() ? found->second : '?';
            characters.push_back(
                {c, job.runX[r] + kColumnPoints * static_cast<double>(i), job.runBaseline[r]});
        }
    }
    return characters;
}

std::vector<std::string> JobLines(const PdfJob& job, const std::map<int, char>& key) {
    std::map<long, std::string> lines;  // by baseline in hundredths of a point
    for (const PdfCharacter& c : JobCharacters(job, key)) {
        // Rounding gives runs on one line the same key, and the ordered map later yields the
        // topmost line first.
        std::string& line = lines[std::lround(c.baseline * 100)];
        // The small addition keeps a quotient such as 2.9999999, meant as index 3, from being
        // floored to 2.
        size_t column = static_cast<size_t>(std::floor(c.x / kColumnPoints + 1e-6));
        if (line.size() <= column) line.resize(column + 1, ' ');
        line[column] = c.character;
    }
    std::vector<std::string> text;
    text.reserve(lines.size());
    for (auto& [baseline, line] : lines)
        text.push_back(line);
    return text;
}

std::string KeyCharacters() {
    std::string text;
    // texttopdf turns '_' into an underline, not a glyph of its own.
    for (char c = '!'; c <= '~'; ++c)
        if (c != '_') text += c;
    return text;
}

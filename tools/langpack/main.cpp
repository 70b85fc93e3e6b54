// kv-lang-packages SOURCE_DIR OUTPUT_DIR: writes the language packages
// OUTPUT_DIR/{CHS,CHT,ENG}/<Class>.Lng of every form description of the program
// (controls/, framework/ and purchase_return/) and of the messages the code looks up.
//
// CHS holds the program's own texts. CHT is OpenCC's Taiwan-standard conversion (s2tw)
// of each text, converting script only, with the words of CHT.tsv beside this file
// ("Simplified word<TAB>Taiwan word") put in where the wording differs; ENG takes each
// text whole from ENG.tsv ("Simplified<TAB>English", a tab inside a text written as \t).
// messages.tsv lists "Class<TAB>Id<TAB>default" lines. A text without an English
// translation stops the run and is listed on stderr.
#include "tools/langpack/LangTexts.h"

#include <opencc.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only a backslash followed by t becomes a tab; a backslash before any other character, or at the
// end, is kept as it is.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The tab-separated fields of each line that is neither blank nor a '#' comment.
std::vector<std::vector<std::string>> ReadTable(const fs::path& file) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        // Only a line with no characters counts as blank; a line holding spaces becomes a row.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const auto tab = line.find('\t', start);
            // Once no tab is left, tab is npos and tab - start wraps to a huge count, so substr
            // takes the rest of the line. A line "a<TAB><TAB>b" gives three fields, the middle one
            // empty.
            fields.push_back(Unescape(line.substr(start, tab - start)));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::map<std::string, std::string> ReadDictionary(const fs::path& file) {
    std::map<std::string, std::string> d;
    for (const auto& row : ReadTable(file)) {
        // A line with one field or three fields stops the run. A later line with the same first
        // field replaces the earlier one.
        if (row.size() != 2)
            throw std::runtime_error(file.string() + ": a line without two fields: " + row[0]);
        d[row[0]] = row[1];
    }
    return d;
}

class S2tw {
public:
    explicit S2tw(const std::string& config) : handle_(opencc_open(config.c_str())) {
        // opencc_open signals failure by returning (opencc_t)-1, not null, so the handle is
        // compared against that value.
        if (handle_ == reinterpret_cast<opencc_t>(-1))
            throw std::runtime_error("cannot open " + config + ": " + opencc_error());
    }
    ~S2tw() { opencc_close(handle_); }
    // Copying is deleted because the destructor closes the handle, and a copy would close it a
    // second time.
    S2tw(const S2tw&) = delete;
    S2tw& operator=(const S2tw&) = delete;

    std::string operator()(const std::string& s) const {
        char* converted = opencc_convert_utf8(handle_, s.data(), s.size());
        if (!converted)
            throw std::runtime_error(std::string("conversion failed: ") + opencc_error());
        // The result is copied into a std::string before the library's buffer is freed.
        std::string out(converted);
        opencc_convert_utf8_free(converted);
        return out;
    }

private:
    opencc_t handle_;
};

std::vector<fs::path> Descriptions(const fs::path& source) {
    std::vector<fs::path> files;
    for (const char* folder : {"controls", "framework", "purchase_return"})
        for (const auto& e : fs::directory_iterator(source / folder))
            if (e.is_regular_file() && e.path().extension() == ".kfm")
                files.push_back(e.path());
    // Sorting the full paths makes the package order, and the first match for a class in
    // messages.tsv, independent of directory iteration order.
    std::sort(files.begin(), files.end());
    return files;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched word
    // is not replaced again: replacing "ab" by "xab" in "ab" gives "xab", not an endless loop.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Taiwan words in place of the converted Simplified ones, longest first.
std::vector<std::pair<std::string, std::string>> TaiwanWords(const fs::path& file,
                                                             const S2tw& s2tw) {
    std::vector<std::pair<std::string, std::string>> words;
    for (const auto& [simplified, taiwan] : ReadDictionary(file))
        words.emplace_back(s2tw(simplified), taiwan);
    // Longest keys come first (by byte length) so that a long phrase is replaced before a shorter
    // word inside it spoils the match. stable_sort keeps keys of equal length in the dictionary's
    // order.
    std::stable_sort(words.begin(), words.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return words;
}

struct Translation {
    const char* folder;
    std::function<std::string(const std::string&)> translate;
};

} // namespace

int main(int argc, char** argv) try {
    if (argc != 3) {
        std::cerr << "usage: kv-lang-packages SOURCE_DIR OUTPUT_DIR\n";
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path output = argv[2];
    const fs::path tables = source / "tools" / "langpack";

    std::vector<kvlang::Package> packages;
    for (const fs::path& file : Descriptions(source)) {
        const kv::FormDescription d = kv::ParseFormDescription(ReadFile(file), file.string());
        packages.push_back({d.root.className, kvlang::DescriptionTexts(d.root), {}});
    }
    for (const auto& row : ReadTable(tables / "messages.tsv")) {
        if (row.size() != 3)
            throw std::runtime_error("messages.tsv: a line without three fields: " + row[0]);
        // If several descriptions share a class name, the first one in sorted path order takes the
        // message.
        auto it = std::find_if(packages.begin(), packages.end(),
                               [&](const kvlang::Package& p) { return p.className == row[0]; });
        if (it == packages.end())
            throw std::runtime_error("messages.tsv: no description of class " + row[0]);
        it->messages.push_back({row[1], row[2]});
    }

    const auto english = ReadDictionary(tables / "ENG.tsv");
    const S2tw s2tw(std::string(KV_OPENCC_DATA_DIR) + "/s2tw.json");
    const auto taiwan = TaiwanWords(tables / "CHT.tsv", s2tw);
    std::set<std::string> untranslated;
    // CHS keeps each text as it is. CHT converts the script and then puts in the Taiwan words. ENG
    // looks each text up whole; a miss is recorded and the Chinese text is kept, so every package
    // is still written.
    const Translation languages[] = {
        {"CHS", [](const std::string& s) { return s; }},
        {"CHT",
         [&](const std::string& s) {
             std::string t = s2tw(s);
             for (const auto& [converted, word] : taiwan)
                 ReplaceAll(t, converted, word);
             return t;
         }},
        {"ENG",
         [&](const std::string& s) {
             const auto it = english.find(s);
             if (it == english.end()) {
                 untranslated.insert(s);
                 return s;
             }
             return it->second;
         }},
    };
    for (const Translation& l : languages) {
        fs::create_directories(output / l.folder);
        // p is a copy, so each language starts from the Chinese texts rather than from the
        // previous language's output.
        for (kvlang::Package p : packages) {
            for (kvlang::Text& t : p.texts)
                t.value = l.translate(t.value);
            for (kvlang::Message& m : p.messages)
                m.value = l.translate(m.value);
            // Binary mode writes the "\n" line endings of PackageXml unchanged.
            std::ofstream(output / l.folder / (p.className + ".Lng"), std::ios::binary)
                << kvlang::PackageXml(p);
        }
    }
    // Missing English texts are reported only after every package is written, so one run lists
    // them all and still exits with 1.
    if (!untranslated.empty()) {
        std::cerr << "kv-lang-packages: texts without an English translation in ENG.tsv:\n";
        for (const std::string& s : untranslated) {
            std::string shown;
            for (char c : s)
                shown += c == '\t' ? std::string("\\t") : std::string(1, c);
            std::cerr << shown << "\n";
        }
        return 1;
    }
    return 0;
} catch (const std::exception& e) {
    std::cerr << "kv-lang-packages: " << e.what() << "\n";
    return 1;
}

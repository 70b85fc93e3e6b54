// The regression runner of a harness: feeds its seeds and every file below the
// folders (or files) named on the command line to LLVMFuzzerTestOneInput.
//   fuzz-<name>-run [PATH...]               run; exit 0 when every input passed
//   fuzz-<name>-run --write-seeds DIR       write the seeds as files into DIR
// A broken oracle aborts, and so does an exception that escapes the harness.
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

void Run(const std::string& input, const std::string& name) {
    std::fprintf(stderr, "%s\n", name.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> FilesBelow(const fs::path& path) {
    std::vector<fs::path> files;
    if (fs::is_regular_file(path))
        files.push_back(path);
    else if (fs::is_directory(path))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

int WriteSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<std::string> seeds = kvfuzz::Seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
            std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), dir.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    kvfuzz::Init();
    if (argc == 3 && std::string_view(argv[1]) == "--write-seeds")
        return WriteSeeds(argv[2]);
    std::size_t count = 0;
    const std::vector<std::string> seeds = kvfuzz::Seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i, ++count)
        Run(seeds[i], "seed " + std::to_string(i));
    for (int a = 1; a < argc; ++a)
        for (const fs::path& file : FilesBelow(argv[a]))
            Run(ReadAll(file), file.string()), ++count;
    std::printf("%zu inputs passed\n", count);
    return 0;
}

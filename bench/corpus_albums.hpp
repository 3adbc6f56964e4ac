#pragma once
// The albums of a generated corpus: the folders holding a truth.json, in name order. The folder is
// the one given, else SONDREL_CORPUS; empty when neither names a corpus.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace sondrel::bench {

inline std::vector<std::filesystem::path> corpus_albums(std::filesystem::path corpus) {
    namespace fs = std::filesystem;
    if (corpus.empty()) {
        const char* env = std::getenv("SONDREL_CORPUS");
        if (env != nullptr) corpus = env;
    }
    std::vector<fs::path> albums;
    if (!corpus.empty() && fs::is_directory(corpus)) {
        for (const auto& entry : fs::directory_iterator(corpus)) {
            if (fs::exists(entry.path() / "truth.json")) albums.push_back(entry.path());
        }
    }
    std::sort(albums.begin(), albums.end());
    return albums;
}

}  // namespace sondrel::bench

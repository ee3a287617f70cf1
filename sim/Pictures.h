// The pictures the web API hands out by URL (game cards, backgrounds, arena cards, avatars), drawn in
// code at start so the repository holds no opaque binaries.
#pragma once

#include <map>
#include <string>

namespace sim {

class PictureStore {
public:
    // Draws every picture of the catalogue; paths are "game/<id>.png", "bg/<id>.png",
    // "arena/<id>.png" and "avatar/<0..7>.png".
    void generate();
    // The PNG bytes of a path, or null. Read-only after generate().
    const std::string* find(const std::string& path) const;

private:
    std::map<std::string, std::string> pictures_;  // written by generate() before serving starts
};

}  // namespace sim

// One user of the save directory, as Game::GetUsersList lists them.
#pragma once

#include <string>

struct UserEntry {
    std::string name;      // the text of the user's "name" file, up to its first line end
    std::string directory; // the user's directory as the scripts see it ("save\user_0")
};

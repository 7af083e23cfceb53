#pragma once
// One user-dictionary term and its identifier (stand-in until the settings model lands).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo {

class Uuid {
public:
    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);
    std::string toString() const;
    bool operator==(const Uuid&) const = default;

private:
    std::array<unsigned char, 16> bytes_{};
};

struct DictionaryEntry {
    Uuid id;
    std::string term;
    std::vector<std::string> aliases;
    bool operator==(const DictionaryEntry&) const = default;
};

}  // namespace koravo

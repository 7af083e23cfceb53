#include "KoravoCore/mcp/dictionary_snapshot.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/mcp/mcp_text.h"

namespace koravo {
namespace {

// The snapshot keeps what it worked out between calls and goes on from it; over any run of changes its
// revision and duplicate lookups must be what the whole list, worked out afresh, gives.
TEST(DictionarySnapshot, AfterAnyRunOfChangesItAnswersAsTheWholeListDoes) {
    std::mt19937 random(20261224);
    const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    const std::vector<std::string> words{"term", "TERM", "ｔｅｒｍ", "other", "a/b", "語", std::string("\xff")};
    const auto word = [&] { return words[pick(words.size())] + std::to_string(pick(4)); };
    std::vector<DictionaryEntry> entries;
    DictionarySnapshot snapshot;
    for (int step = 0; step < 1500; ++step) {
        switch (pick(entries.empty() ? 1 : 6)) {
            case 0:
                entries.push_back({Uuid::random(), word(), {}});
                break;
            case 1:
                entries[pick(entries.size())].term = word();
                break;
            case 2:
                entries[pick(entries.size())].aliases = {word()};
                break;
            case 3:
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pick(entries.size())));
                break;
            case 4:
                std::swap(entries[pick(entries.size())], entries[pick(entries.size())]);
                break;
            default:
                // Nothing changed since the last call.
                break;
        }
        snapshot.update(entries);
        ASSERT_EQ(snapshot.revision(), DictionaryCommands::dictionaryRevision(entries)) << "step " << step;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string key = mcp::caseWidthFolded(entries[i].term);
            std::size_t first = 0;
            while (mcp::caseWidthFolded(entries[first].term) != key) ++first;
            ASSERT_EQ(snapshot.firstWithFoldedTerm(key), first) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace koravo

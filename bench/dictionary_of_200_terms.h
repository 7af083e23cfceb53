// A user's dictionary of 200 terms for the benchmarks on the road from key release to typed text:
// English product names with their spoken forms, made-up names, and Japanese personal names.
#pragma once

#include "KoravoCore/formatting/vocabulary_term.h"

#include <string>
#include <vector>

namespace koravo::bench {

// Adds up to exactly 200: 20 written out, 90 made-up names that fill the list to 110, and 10
// family names times 9 given names.
inline std::vector<koravo::VocabularyTerm> dictionaryOf200Terms() {
  std::vector<koravo::VocabularyTerm> terms = {
      {"GitHub", {"git hub"}},        {"Kotlin", {}},
      {"Kubernetes", {"cube netes"}}, {"PostgreSQL", {"post gres", "postgres"}},
      {"TypeScript", {"type script"}}, {"Figma", {}},
      {"Notion", {}},                 {"Slack", {}},
      {"Jira", {"gira"}},             {"Confluence", {}},
      {"Terraform", {"terra form"}},  {"Grafana", {}},
      {"Koravo", {"kora vo"}},        {"JSON", {"jay son"}},
      {"OAuth", {"oh auth"}},         {"Vercel", {"ver cell"}},
      {"渡辺健太郎", {}},             {"東京タワー", {"とうきょうタワー"}},
      {"新宿御苑", {}},               {"Avalon", {"アバロン"}},
  };
  const char* const syllables[] = {"ka", "lo", "ven", "tri", "zo", "mar", "qui", "ber", "nos", "dal"};
  for (int i = 0; terms.size() < 110; ++i) {
    // For i = 1 this gives lo, tri, nos: the term Lotrinos, spoken "lo nos". First and last
    // syllable depend only on i % 10 and the middle one shifts with each ten, so the 90 names all
    // differ while every spoken form is shared by nine of them.
    std::string name = std::string(syllables[i % 10]) + syllables[(i / 10 + 3 * i) % 10] + syllables[(i * 7 + 1) % 10];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    terms.push_back({name, {std::string(syllables[i % 10]) + " " + syllables[(i * 7 + 1) % 10]}});
  }
  const char* const familyNames[] = {"田中", "鈴木", "高橋", "伊藤", "山本", "中村", "小林", "加藤", "吉田", "山田"};
  const char* const givenNames[] = {"太郎", "花子", "健一", "美咲", "翔太", "陽菜", "大輔", "結衣", "拓海"};
  for (const char* family : familyNames) {
    for (const char* given : givenNames) terms.push_back({std::string(family) + given, {}});
  }
  // Needs at least 200 terms, or the range would run past the end; shortening either name list
  // above breaks that.
  return std::vector<koravo::VocabularyTerm>(terms.begin(), terms.begin() + 200);
}

}  // namespace koravo::bench

/*
 * Checks how a dictionary change, built from the list before and after it, is undone and how later
 * replies depend on it. `undoneFrom` takes the current list, which may have moved on, and returns
 * it without what the change did. `restsOn` tells whether a later reply would become untrue if an
 * earlier change were undone. Both tests are tables of cases over a few entries with fixed ids.
 */
#include "KoravoCore/mcp/dictionary_change.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using List = std::vector<DictionaryEntry>;

// The ids differ in their first digit, which is the part `described` prints; entries sharing it
// could not be told apart in a failure.
const Uuid kFirst = *Uuid::fromString("11111111-1111-4111-8111-111111111111");
const Uuid kSecond = *Uuid::fromString("22222222-2222-4222-8222-222222222222");
const Uuid kThird = *Uuid::fromString("33333333-3333-4333-8333-333333333333");

// Turns a list into text such as "[1 k8s kube][2 Helm]", so a comparison covers order, ids, terms
// and aliases at once and a failure is readable.
std::string described(const List& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += "[" + entry.id.toString().substr(0, 1) + " " + entry.term;
        for (const auto& alias : entry.aliases) {
            text += " " + alias;
        }
        text += "]";
    }
    return text;
}

// A change that could not be saved is taken back from the list as it is now, which others may have
// changed meanwhile: only what that change did is undone.
TEST(DictionaryChange, undoingTakesBackOnlyWhatTheChangeDid) {
    const DictionaryEntry first{kFirst, "Kubernetes", {}};
    const DictionaryEntry firstEdited{kFirst, "k8s", {"クバネティス"}};
    const DictionaryEntry firstEditedAgain{kFirst, "K8S", {}};
    const DictionaryEntry firstAliasesEditedSince{kFirst, "k8s", {"kube"}};
    const DictionaryEntry second{kSecond, "Helm", {}};
    const DictionaryEntry added{kThird, "Terraform", {}};
    const DictionaryEntry addedEditedSince{kThird, "Terraform", {"tf"}};
    const DictionaryEntry sameSpellingSince{kThird, "Kubernetes", {}};
    const DictionaryEntry otherCaseSince{kThird, "kubernetes", {}};
    const DictionaryEntry secondSameSpelling{kSecond, "Kubernetes", {}};
    struct Case {
        const char* name;
        List before, after, current, expected;
    };
    // Term and aliases are taken back separately, each if it still is what the change wrote. With
    // k8s and クバネティス written and the aliases since set to "kube", the term returns to "Kubernetes"
    // and "kube" stays. An entry the change added goes even if edited since, and a deleted one
    // returns to its old place unless it is back already. A returning term removes an entry made
    // since in exactly that spelling, but not one in another case or one that shared it before.
    const Case cases[] = {
        {"an add", {first}, {first, added}, {first, added}, {first}},
        {"an add, with an entry added after it", {first}, {first, added}, {first, added, second}, {first, second}},
        {"an add already deleted in the tab", {first}, {first, added}, {first}, {first}},
        {"an add whose aliases were edited since", {first}, {first, added}, {first, addedEditedSince}, {first}},
        {"an update", {first, second}, {firstEdited, second}, {firstEdited, second}, {first, second}},
        {"an update edited again since", {first}, {firstEdited}, {firstEditedAgain}, {firstEditedAgain}},
        {"an update whose aliases were edited since gets its term back", {first}, {firstEdited},
         {firstAliasesEditedSince}, {{kFirst, "Kubernetes", {"kube"}}}},
        {"a term that comes back wins over an entry made since in that spelling", {first}, {firstEdited},
         {firstEdited, sameSpellingSince}, {first}},
        {"an entry made since in another case stays", {first}, {firstEdited}, {firstEdited, otherCaseSince},
         {first, otherCaseSince}},
        {"an entry that shared the spelling before keeps it", {first, secondSameSpelling},
         {firstEdited, secondSameSpelling}, {firstEdited, secondSameSpelling}, {first, secondSameSpelling}},
        {"a delete", {first, second}, {second}, {second}, {first, second}},
        {"a delete, with the entry back already", {first, second}, {second}, {second, first}, {second, first}},
        {"nothing changed", {first}, {first}, {firstEditedAgain}, {firstEditedAgain}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(described(DictionaryChange(c.before, c.after).undoneFrom(c.current)), described(c.expected));
    }
}

// A later reply rests on an earlier change when taking that change back would make it untrue.
TEST(DictionaryChange, aLaterReplyRestsOnTheEntriesAndWordsAnEarlierChangeWrote) {
    const DictionaryEntry other{kFirst, "other", {}};
    const DictionaryEntry renamed{kFirst, "bar", {}};
    const DictionaryEntry recased{kFirst, "Other", {}};
    const List seed{other};
    // Builds a reply that wrote nothing but answers for an entry, as when an add finds the word
    // there already.
    const auto named = [](const Uuid& id) {
        DictionaryChange reply;
        reply.names(id);
        return reply;
    };
    struct Case {
        const char* name;
        DictionaryChange earlier;
        DictionaryChange later;
        bool rests;
    };
    // Undoing the rename from "other" to "bar" brings "other" back, which would clash with a later
    // "ＯＴＨＥＲ", as words are matched across case and width. Undoing an add removes its entry, so a
    // later update or mention of that id rests on it. An earlier reply that wrote nothing has
    // nothing to undo, so nothing rests on it.
    const Case cases[] = {
        {"an add of the word a rename gave up, in another width", DictionaryChange(seed, {renamed}),
         DictionaryChange({renamed}, {renamed, {kSecond, "ＯＴＨＥＲ", {}}}), true},
        {"an add of another word", DictionaryChange(seed, {renamed}),
         DictionaryChange({renamed}, {renamed, {kSecond, "zzz", {}}}), false},
        {"an add of the word a change of case kept", DictionaryChange(seed, {recased}),
         DictionaryChange({recased}, {recased, {kSecond, "zzz", {}}}), false},
        {"an update of the entry an add made", DictionaryChange(seed, {other, {kSecond, "foo", {}}}),
         DictionaryChange({other, {kSecond, "foo", {}}}, {other, {kSecond, "fooz", {}}}), true},
        {"a reply naming the entry an add made", DictionaryChange(seed, {other, {kSecond, "foo", {}}}), named(kSecond),
         true},
        {"a reply naming another entry", DictionaryChange(seed, {other, {kSecond, "foo", {}}}), named(kFirst), false},
        {"anything after a reply that wrote nothing", named(kFirst), DictionaryChange(seed, {renamed}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.later.restsOn(c.earlier), c.rests);
    }
}

}  // namespace
}  // namespace koravo

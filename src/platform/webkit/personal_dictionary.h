// Words the user adds to spell checking: enchant's personal word lists,
// which the engine's spell checker (enchant, in this process) consults.
#pragma once

#include <string>

namespace zrv {

class TPersonalDictionary {
public:
    // `dir` holds one list per language, <dir>/<language>.dic, a word a line.
    explicit TPersonalDictionary(std::string dir);

    // Where enchant keeps the lists: $ENCHANT_CONFIG_DIR, else
    // <user config folder>/enchant.
    static std::string DefaultDir();
    // Whether text may go into a list: valid UTF-8, at most 64 characters,
    // letters with apostrophes and hyphens among them; nothing else, so a
    // page cannot slip a line break or a second entry in.
    static bool IsWord(const std::string& text);
    // The list a word goes to: words in Latin letters to en_US, the rest
    // to ru_RU (the engine accepts a word any of its lists holds).
    static std::string LanguageOf(const std::string& word);

    // Adds the word to its language's list (no second copy); true when the
    // list holds it afterwards. The list is replaced whole, never half written.
    bool Add(const std::string& word) const;
    bool Contains(const std::string& word) const;
    std::string FileOf(const std::string& word) const;

private:
    std::string dir_;
};

} // namespace zrv

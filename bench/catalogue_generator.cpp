#include "bench/catalogue_generator.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue/text.h"

namespace bench {

namespace {

using catalogue::Text;

// The words below are written in UTF-8 for reading; every character they use has a
// Windows-1252 byte: those of U+0000 to U+00FF have the same value, and œ, Œ have theirs.
Text Windows1252(std::string_view utf8) {
    Text bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        if (i + 1 >= utf8.size()) {
            throw std::invalid_argument("truncated UTF-8 word");
        }
        const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        if (code == 0x153) {
            bytes += '\x9C';
        } else if (code == 0x152) {
            bytes += '\x8C';
        } else if (code <= 0xFF) {
            bytes += static_cast<char>(code);
        } else {
            throw std::invalid_argument("character without a Windows-1252 byte");
        }
    }
    return bytes;
}

constexpr const char* kFirstNames[] = {
    "Jean",      "Pierre",  "Hélène",   "Françoise", "Zoé",       "Jérôme",    "André",
    "Cécile",    "Michèle", "Benoît",   "Gaëlle",    "Noël",      "Loïc",      "Raphaël",
    "Mélanie",   "Émile",   "Léa",      "Chloé",     "Joël",      "Anaïs",     "Thérèse",
    "Édith",     "Josée",   "Renée",    "Aimée",     "Frédéric",  "Stéphane",  "Valérie",
    "Sébastien", "Clément", "Maëlle",   "Inès",      "Agnès",     "Hervé",     "Gérard",
    "Jacques",   "Yves",    "Serge",    "Alain",     "Claude",    "Nicole",    "Sylvie",
    "Brigitte",  "Colette", "Juliette", "Mireille",  "Charles",   "Louis",     "Marc",
    "Paul",      "Luc",     "Rémi",     "Océane",    "Jean-Loïc", "Marie-Ève", "Anne-Sophie",
    "Jean-Rémy", "Hélia",   "Ségolène", "Honoré",    "Désiré",    "Aurélien",  "Anaëlle",
};

constexpr const char* kSyllables[] = {
    "ber", "nar",  "lé",   "mon",   "tès",  "quiè", "ro",  "çon", "dé",  "gar",  "val", "lou",
    "bè",  "ran",  "sé",   "gal",   "mar",  "tin",  "dou", "rè",  "che", "fon",  "tai", "neau",
    "bo",  "vil",  "lier", "cha",   "pel",  "le",   "fa",  "vre", "gé",  "rard", "mê",  "nil",
    "pré", "vost", "thi",  "bault", "cœur", "ô",    "gne", "ïs",  "brû", "lon",  "cô",  "tel",
};

constexpr const char* kGroupNouns[] = {
    "Rossignols",  "Étoiles",  "Garçons",    "Frères",  "Enfants",     "Chœurs", "Cigales",
    "Hirondelles", "Pêcheurs", "Bâtisseurs", "Rêveurs", "Troubadours", "Poètes", "Marins",
};

constexpr const char* kEnsembleWords[] = {
    "Orchestre", "Chorale", "Quatuor", "Trio", "Ensemble", "Fanfare", "Harmonie", "Duo",
};

constexpr const char* kAlbumWords[] = {
    "été",       "hiver",     "mémoire",    "chansons",  "rêves",     "soleil",   "lumière",
    "nuit",      "étoilée",   "à",          "la",        "française", "première", "fête",
    "cœur",      "âme",       "forêt",      "océan",     "château",   "fenêtre",  "île",
    "bohème",    "mélodies",  "d'amour",    "noël",      "février",   "août",     "décembre",
    "souvenirs", "tendresse", "désir",      "fièvre",    "frénésie",  "éternité", "jour",
    "après",     "pluie",     "vérité",     "liberté",   "légende",   "poème",    "crème",
    "café",      "théâtre",   "cinéma",     "symphonie", "concerto",  "sérénade", "ballade",
    "intégrale", "live",      "acoustique", "inédits",   "best",      "of",       "vol.",
    "olympia",   "bercy",     "québec",     "marseille", "paris",     "lyon",     "côte",
};

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // A whole number from 0 to n - 1.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    // A number from 0 to 1.
    double Unit() { return static_cast<double>(engine_()) / 4294967296.0; }
    template <typename T, std::size_t N>
    const T& Of(const T (&items)[N]) {
        return items[Below(N)];
    }
    // The items in an order drawn at random (Fisher-Yates, the same on every library).
    template <typename T>
    void Shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            std::swap(items[i - 1], items[Below(i)]);
        }
    }

private:
    std::mt19937 engine_;
};

// Each word with its first letter a capital, when that letter is a to z.
Text Capitalised(Text word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') {
        word[0] = static_cast<char>(word[0] - 0x20);
    }
    return word;
}

Text Surname(Random& random) {
    Text name;
    const std::size_t syllables = 2 + random.Below(2);
    for (std::size_t i = 0; i < syllables; ++i) {
        name += Windows1252(random.Of(kSyllables));
    }
    return Capitalised(name);
}

Text ArtistName(Random& random) {
    const std::size_t kind = random.Below(20);
    if (kind == 0) {
        return "Les " + Windows1252(random.Of(kGroupNouns)) + " de " + Surname(random);
    }
    if (kind == 1) {
        return Windows1252(random.Of(kEnsembleWords)) + " " + Surname(random);
    }
    return Windows1252(random.Of(kFirstNames)) + " " + Surname(random);
}

Text AlbumTitle(Random& random) {
    Text title;
    const std::size_t words = 1 + random.Below(4);
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) {
            title += ' ';
        }
        Text word = Windows1252(random.Of(kAlbumWords));
        title += i == 0 ? Capitalised(word) : word;
    }
    if (random.Below(5) == 0) {
        title += ' ';
        title += std::to_string(1 + random.Below(12));
    }
    return title;
}

Text RandomYear(Random& random) {
    return std::to_string(1950 + random.Below(75));
}

// The artists as the artist field holds them: upper-cased and fitted to 20 bytes, distinct.
std::vector<Text> ArtistFields(Random& random, std::size_t count) {
    std::vector<Text> artists;
    std::unordered_set<Text> seen;
    while (artists.size() < count) {
        Text field = catalogue::FitToWidth(catalogue::UpperCaseAscii(ArtistName(random)),
                                           catalogue::kArtistWidth);
        if (seen.insert(field).second) {
            artists.push_back(std::move(field));
        }
    }
    return artists;
}

// A letter of the other case: a to z and A to Z, and the accented letters of Windows-1252
// (0xC0 to 0xDE and 0xE0 to 0xFE, but for × and ÷).
char OtherCase(char c) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) {
        return static_cast<char>(b - 0x20);
    }
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
        return static_cast<char>(b + 0x20);
    }
    return c;
}

enum class Kind { Normal, Repeat, CaseVariant, Short, Long };

}  // namespace

std::string GenerateCatalogue(const CatalogueShape& shape) {
    const auto repeats =
        static_cast<std::size_t>(static_cast<double>(shape.entries) * shape.repeat_share);
    const auto variants =
        static_cast<std::size_t>(static_cast<double>(shape.entries) * shape.case_variant_share);
    const std::size_t odd = shape.short_lines + shape.long_lines;
    if (repeats + variants + odd >= shape.entries || shape.artists == 0) {
        throw std::invalid_argument("too few entries for the extra lines asked");
    }
    Random random(shape.seed);
    const std::vector<Text> artists = ArtistFields(random, shape.artists);

    std::vector<Kind> kinds(shape.entries, Kind::Normal);
    std::fill_n(kinds.begin(), repeats, Kind::Repeat);
    std::fill_n(kinds.begin() + static_cast<std::ptrdiff_t>(repeats), variants, Kind::CaseVariant);
    auto next = kinds.begin() + static_cast<std::ptrdiff_t>(repeats + variants);
    next = std::fill_n(next, shape.short_lines, Kind::Short);
    std::fill_n(next, shape.long_lines, Kind::Long);
    random.Shuffle(kinds);
    // Repeats and variants copy an earlier entry line: the file opens with one.
    std::iter_swap(kinds.begin(), std::find(kinds.begin(), kinds.end(), Kind::Normal));

    std::vector<Text> normal;  // the entry lines built so far, to copy from
    normal.reserve(shape.entries);
    std::unordered_set<Text> keys;
    keys.reserve(shape.entries);
    std::string bytes;
    bytes.reserve(shape.entries * (catalogue::kEntryLineLength + 2) + shape.long_lines * 300);

    // An entry line as the add command builds it, with an entry key not used before.
    const auto new_entry_line = [&] {
        Text line;
        do {
            const Text& artist = artists[random.Below(artists.size())];
            line = catalogue::BuildEntryLine(artist, catalogue::UpperCaseAscii(AlbumTitle(random)),
                                             RandomYear(random),
                                             static_cast<int>(random.Below(6)) - 1);
        } while (!keys.insert(Text(catalogue::EntryKey(line))).second);
        return line;
    };

    for (const Kind kind : kinds) {
        Text line;
        switch (kind) {
            case Kind::Normal:
                line = new_entry_line();
                normal.push_back(line);
                break;
            case Kind::Repeat: {
                // The entry key of an earlier line; half of them with another year and medium.
                line = normal[random.Below(normal.size())];
                if (random.Below(2) == 0) {
                    line = Text(catalogue::EntryKey(line)) + ";" + RandomYear(random) + ";" +
                           std::to_string(random.Below(6));
                }
                break;
            }
            case Kind::CaseVariant: {
                line = normal[random.Below(normal.size())];
                const std::size_t flips = 1 + random.Below(3);
                for (std::size_t i = 0; i < flips; ++i) {
                    const std::size_t at = random.Below(catalogue::kEntryKeyLength);
                    line[at] = OtherCase(line[at]);
                }
                break;
            }
            case Kind::Short:
                // A piece of an entry key, which is its own key.
                line = new_entry_line().substr(0, random.Below(catalogue::kEntryKeyLength));
                break;
            case Kind::Long: {
                // An entry line with words after it; its key is new, so the load keeps it.
                line = new_entry_line() + " ";
                const std::size_t length = catalogue::kEntryLineLength + 1 +
                                           random.Below(300 - catalogue::kEntryLineLength);
                while (line.size() < length) {
                    line += Windows1252(random.Of(kAlbumWords));
                    line += ' ';
                }
                line.resize(length);
                break;
            }
        }
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace bench

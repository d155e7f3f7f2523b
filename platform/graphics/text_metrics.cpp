#include "graphics/text_metrics.h"

#include "graphics/paint_ops.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <cmath>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Longer texts go to a short list of their own: a long field value is measured whole on
// every print of every pass, but few of them are about at once.
constexpr std::size_t kLongestKeptText = 512;
constexpr std::size_t kLongTextsKept = 8;
constexpr std::size_t kLongestListedText = 1 << 20;
// Bounds on what is kept; a full table starts again empty.
constexpr std::size_t kMaxTextsPerFace = 1 << 16;
constexpr std::size_t kMaxFaces = 64;

// Qt's advance of a string is the sum of its glyphs' advances and its pairs' kerning in
// 1/64 pixel, rounded once. For the metric twins of the report fonts that sum is exactly
// Qt's figure for single-byte text (a test checks it against Qt over random and real
// texts), so a table of what Qt gives for each character and each pair, filled as they
// come up, measures a new text without shaping it. Every entry is checked against Qt's
// own rounded figure when it is filled; an entry that does not agree, and any text with
// a byte whose shaping depends on its neighbours, goes to Qt.
class TAdvanceTable {
public:
    explicit TAdvanceTable(const QFont& font) : metrics_(font), exact_(font), pairs_(256 * 256, kUnknownPair)
    {
        singles_.fill(kUnknown);
    }

    // Families whose shaping of single-byte text is pair kerning and nothing more.
    static bool Covers(const QFont& font)
    {
        const QString family = QFontInfo(font).family();
        return family == QLatin1String("Liberation Sans") || family == QLatin1String("Liberation Serif");
    }

    // False when some part of the text is not in the table's reach.
    bool Advance(std::string_view text, int& advance)
    {
        // Line breaking measures a line, then the line and its next word: the sums of the
        // part shared with the last text measured are taken as they were.
        std::size_t same = 0;
        const std::size_t most = std::min(text.size(), lastText_.size());
        while (same < most && text[same] == lastText_[same])
            ++same;
        lastText_.resize(same);
        lastSums_.resize(text.size());
        std::int64_t sum = same > 0 ? lastSums_[same - 1] : 0;
        unsigned previous = same > 0 ? static_cast<unsigned char>(text[same - 1]) : 256;
        std::int64_t* sums = lastSums_.data();
        for (std::size_t i = same; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!Add(previous, c, sum)) {
                lastText_.clear();
                lastSums_.clear();
                return false;
            }
            previous = c;
            sums[i] = sum;
        }
        lastText_.append(text.substr(same));
        advance = Rounded(sum);
        return true;
    }

    bool CharacterAdvances(std::string_view text, std::vector<int>& result)
    {
        result.clear();
        result.reserve(text.size());
        int before = 0;
        return Sum(text, [&](std::int64_t upto) {
            const int rounded = Rounded(upto);
            result.push_back(rounded - before);
            before = rounded;
        });
    }

private:
    static constexpr std::int32_t kUnknown = INT32_MIN;
    static constexpr std::int32_t kUncovered = INT32_MIN + 1;
    static constexpr std::int16_t kUnknownPair = INT16_MIN;
    static constexpr std::int16_t kUncoveredPair = INT16_MIN + 1;

    // Qt's rounding of its 1/64 pixel figures: halves up.
    static int Rounded(std::int64_t sixtyFourths) { return int((sixtyFourths + 32) >> 6); }

    // Controls (tabs move to tab stops), DEL, the soft hyphen (shown only at a break) and
    // the bytes Windows-1252 leaves undefined are never added up.
    static bool Plain(unsigned char c)
    {
        return c >= 0x20 && c != 0x7F && c != 0xAD && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 &&
               c != 0x9D;
    }

    std::int64_t Measured(const QString& s, int& rounded) const
    {
        rounded = exact_.horizontalAdvance(s);
        return std::llround(metrics_.horizontalAdvance(s) * 64);
    }

    // Adds the character after `previous` (256 at the start) to the 1/64 pixel sum.
    [[gnu::always_inline]] bool Add(unsigned previous, unsigned char c, std::int64_t& sum)
    {
        std::int32_t single = singles_[c];
        if (single < 0 && (single = FillSingle(c)) < 0)
            return false;
        sum += single;
        if (previous < 256) {
            std::int32_t kern = pairs_[(previous << 8) | c];
            if (kern == kUnknownPair)
                kern = FillPair(previous, c);
            if (kern == kUncoveredPair)
                return false;
            sum += kern;
        }
        return true;
    }

    // Hands the 1/64 pixel width of each prefix to `step`, in order.
    template <class Step>
    bool Sum(std::string_view text, Step step)
    {
        std::int64_t sum = 0;
        unsigned previous = 256;
        for (unsigned char c : text) {
            if (!Add(previous, c, sum))
                return false;
            previous = c;
            step(sum);
        }
        return true;
    }

    std::int32_t FillSingle(unsigned char c)
    {
        std::int32_t& entry = singles_[c];
        if (entry == kUnknown) {
            entry = kUncovered;
            if (Plain(c)) {
                const char one = char(c);
                int rounded;
                const std::int64_t v = Measured(AnsiToQString(std::string_view(&one, 1)), rounded);
                if (v >= 0 && v < (1 << 24) && Rounded(v) == rounded)
                    entry = std::int32_t(v);
            }
        }
        return entry;
    }

    // The kerning of a pair whose characters are both covered.
    std::int16_t FillPair(unsigned a, unsigned b)
    {
        std::int16_t& entry = pairs_[(a << 8) | b];
        entry = kUncoveredPair;
        const char both[2] = {char(a), char(b)};
        int rounded;
        const std::int64_t v = Measured(AnsiToQString(std::string_view(both, 2)), rounded);
        const std::int64_t kern = v - singles_[a] - singles_[b];
        if (kern > kUncoveredPair && kern <= INT16_MAX && Rounded(v) == rounded)
            entry = std::int16_t(kern);
        return entry;
    }

    QFontMetricsF metrics_;
    QFontMetrics exact_;
    std::array<std::int32_t, 256> singles_;
    std::vector<std::int16_t> pairs_;  // 256 x 256
    std::string lastText_;
    std::vector<std::int64_t> lastSums_;  // the sum of each of its prefixes
};

struct TFace {
    explicit TFace(const QFont& font) : Metrics(font), LineHeight(Metrics.height())
    {
        if (TAdvanceTable::Covers(font))
            Table = std::make_unique<TAdvanceTable>(font);
    }
    QFontMetrics Metrics;
    int LineHeight;
    std::unique_ptr<TAdvanceTable> Table;  // null where sums are not known to be exact
    std::unordered_map<std::string, int> Advances;
    std::unordered_map<std::string, std::vector<int>> CharacterAdvances;
};

// Everything Qt's font is made from (see QFontFor): the name as given, the pixel size,
// the style bits and whether the pitch is fixed.
std::string FaceKey(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch)
{
    std::string key = name;
    key += '\0';
    const int pixels = height < 0 ? -height : height;
    key.append(reinterpret_cast<const char*>(&pixels), sizeof pixels);
    key += char(style.Bits());
    key += char(pitch == fpFixed);
    return key;
}

// One table per thread: Qt's font objects are not to be shared between threads.
class TMeasurements {
public:
    TFace& Face(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch)
    {
        // Text comes in runs of one font: the last face is found without making a key.
        if (last_ && height == lastHeight_ && style == lastStyle_ && pitch == lastPitch_ && name == lastName_)
            return *last_;
        std::string key = FaceKey(name, height, style, pitch);
        auto it = faces_.find(key);
        if (it == faces_.end()) {
            if (faces_.size() >= kMaxFaces) {
                faces_.clear();
                longAdvances_.clear();
            }
            it = faces_.emplace(key, std::make_unique<TFace>(QFontFor(name, height, style, pitch))).first;
        }
        last_ = it->second.get();
        lastName_ = name;
        lastHeight_ = height;
        lastStyle_ = style;
        lastPitch_ = pitch;
        return *last_;
    }

    // The advance of a long text, kept among the last few of all faces.
    int LongAdvance(TFace& face, const AnsiString& text)
    {
        for (auto it = longAdvances_.begin(); it != longAdvances_.end(); ++it)
            if (it->Face == &face && it->Text == text) {
                longAdvances_.splice(longAdvances_.begin(), longAdvances_, it);
                return longAdvances_.front().Advance;
            }
        const int advance = face.Metrics.horizontalAdvance(AnsiToQString(text));
        if (text.size() > kLongestListedText)
            return advance;
        longAdvances_.push_front({&face, text, advance});
        if (longAdvances_.size() > kLongTextsKept)
            longAdvances_.pop_back();
        return advance;
    }

    void Clear()
    {
        longAdvances_.clear();
        faces_.clear();
        last_ = nullptr;
        lastName_.clear();
    }

private:
    struct TLongAdvance {
        const TFace* Face;
        std::string Text;
        int Advance;
    };
    std::unordered_map<std::string, std::unique_ptr<TFace>> faces_;
    std::list<TLongAdvance> longAdvances_;  // most recent first
    TFace* last_ = nullptr;
    AnsiString lastName_;
    int lastHeight_ = 0;
    TFontStyles lastStyle_;
    TFontPitch lastPitch_ = fpDefault;
};

TMeasurements& Measurements()
{
    thread_local TMeasurements measurements;
    return measurements;
}

template <class Map, class Make>
const typename Map::mapped_type& Kept(Map& map, const AnsiString& text, Make make)
{
    auto it = map.find(text);
    if (it != map.end())
        return it->second;
    if (map.size() >= kMaxTextsPerFace)
        map.clear();
    return map.emplace(text, make()).first->second;
}

std::vector<int> CharacterAdvancesOf(const QFontMetrics& fm, const AnsiString& text)
{
    const QString q = AnsiToQString(text);
    std::vector<int> result;
    result.reserve(std::size_t(q.size()));
    int previous = 0;
    for (qsizetype i = 1; i <= q.size(); ++i) {
        const int upto = fm.horizontalAdvance(q.left(i));
        result.push_back(upto - previous);
        previous = upto;
    }
    return result;
}

}  // namespace

int MeasuredAdvance(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch,
                    const AnsiString& text)
{
    TFace& face = Measurements().Face(name, height, style, pitch);
    if (text.empty())
        return 0;
    if (text.size() > kLongestKeptText)
        return Measurements().LongAdvance(face, text);
    int advance;
    if (face.Table && face.Table->Advance(text, advance))
        return advance;
    return Kept(face.Advances, text, [&] { return face.Metrics.horizontalAdvance(AnsiToQString(text)); });
}

int MeasuredLineHeight(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch)
{
    return Measurements().Face(name, height, style, pitch).LineHeight;
}

std::vector<int> MeasuredCharacterAdvances(const AnsiString& name, int height, TFontStyles style,
                                           TFontPitch pitch, const AnsiString& text)
{
    TFace& face = Measurements().Face(name, height, style, pitch);
    if (text.size() > kLongestKeptText)
        return CharacterAdvancesOf(face.Metrics, text);
    std::vector<int> advances;
    if (face.Table && face.Table->CharacterAdvances(text, advances))
        return advances;
    return Kept(face.CharacterAdvances, text, [&] { return CharacterAdvancesOf(face.Metrics, text); });
}

void ForgetTextMeasurements()
{
    Measurements().Clear();
}

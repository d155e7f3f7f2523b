#include "graphics/text_metrics.h"

#include "graphics/paint_ops.h"

#include <QFontMetrics>
#include <QString>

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

struct TFace {
    explicit TFace(const QFont& font) : Metrics(font), LineHeight(Metrics.height()) {}
    QFontMetrics Metrics;
    int LineHeight;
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
        std::string key = FaceKey(name, height, style, pitch);
        if (last_ && key == lastKey_)
            return *last_;
        auto it = faces_.find(key);
        if (it == faces_.end()) {
            if (faces_.size() >= kMaxFaces) {
                faces_.clear();
                longAdvances_.clear();
            }
            it = faces_.emplace(key, std::make_unique<TFace>(QFontFor(name, height, style, pitch))).first;
        }
        last_ = it->second.get();
        lastKey_ = std::move(key);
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
        lastKey_.clear();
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
    std::string lastKey_;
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
    return Kept(face.CharacterAdvances, text, [&] { return CharacterAdvancesOf(face.Metrics, text); });
}

void ForgetTextMeasurements()
{
    Measurements().Clear();
}

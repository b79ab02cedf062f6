// The app-private font setup: a fontconfig configuration of its own that sees only the
// packaged free fonts and maps every named font (RULES below) to one of them with the right
// weight and width. A character that the named font lacks (Arabic, Hebrew, Japanese, Chinese,
// Korean, emoji) comes from the first face of its kind that has it: a proportional one for
// proportional text, a monospaced one first for monospaced text, so no text is drawn as
// boxes. Text is laid out at 72 dpi without hinting, so one content unit is one point and a
// layout measures the same at every pixel scale.
#include "platform/base/log.h"
#include "platform/display/display_detail.h"
#include "platform/display/font_list.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::detail {

namespace {

struct FontRule {
    const char* name;
    const char* family;
    const char* weight; // fontconfig constant
    const char* width;
    bool monospaced = false;
};

// The named fonts and what they become. The Helvetica family maps to Liberation Sans
// (metric-compatible with it), Verdana to DejaVu Sans, the monospaced face to Liberation Mono.
constexpr FontRule RULES[] = {
    {"HelveticaNeue", "Liberation Sans", "regular", "normal"},
    {"HelveticaNeue-Medium", "Liberation Sans", "medium", "normal"},
    {"HelveticaNeue-Bold", "Liberation Sans", "bold", "normal"},
    {"HelveticaNeue-CondensedBold", "DejaVu Sans", "bold", "condensed"},
    {"HelveticaNeue-CondensedBlack", "DejaVu Sans", "black", "condensed"},
    {"Verdana", "DejaVu Sans", "regular", "normal"},
    {"Verdana-Bold", "DejaVu Sans", "bold", "normal"},
    {"AverageMono-Bold", "Liberation Mono", "bold", "normal", true},
    {"AverageMonoBold", "Liberation Mono", "bold", "normal", true},
    {"AverageMono", "Liberation Mono", "regular", "normal", true},
    {"SystemFont", "Liberation Sans", "regular", "normal"},
    {"SystemFont-Bold", "Liberation Sans", "bold", "normal"},
};

// Used twice: as the preferred sans-serif in the configuration, and by layoutText for a font name
// that resolvedFamily could not match.
constexpr const char* FALLBACK_FAMILY = "DejaVu Sans";

// Where the faces for the other scripts come from: of Debian's Noto families only the faces
// named here are seen, so the font set stays small (fonts-noto-core, fonts-noto-cjk); emoji
// come from an outline face (fonts-symbola), which draws at every size and pixel scale.
constexpr const char* NOTO_DIRS[] = {"/usr/share/fonts/truetype/noto",
                                     "/usr/share/fonts/opentype/noto"};
constexpr const char* NOTO_FACES[] = {"NotoSansArabic-*", "NotoSansHebrew-*", "NotoSansCJK-*"};
constexpr const char* EMOJI_DIR = "/usr/share/fonts/truetype/ancient-scripts";

// The fallbacks, in order, for characters the named font lacks. The CJK collection holds
// the proportional faces ("Noto Sans CJK JP") and the monospaced ones ("Noto Sans Mono CJK
// JP").
constexpr const char* PROPORTIONAL_FALLBACKS[] = {"Noto Sans Arabic", "DejaVu Sans",
                                                  "Noto Sans Hebrew", "Noto Sans CJK JP",
                                                  "FreeSans",         "Noto Color Emoji"};
constexpr const char* MONOSPACED_FALLBACKS[] = {"DejaVu Sans Mono", "Noto Sans Mono CJK JP",
                                                "FreeMono"};

std::string familyList(const char* const* begin, const char* const* end) {
    std::string out;
    for (auto it = begin; it != end; ++it)
        out += std::string("<family>") + *it + "</family>";
    return out;
}

std::string configXml() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      "<fontconfig>\n"
                      "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                      "<dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                      "<dir>/usr/share/fonts/truetype/freefont</dir>\n";
    for (const char* dir : NOTO_DIRS)
        xml += std::string("<dir>") + dir + "</dir>\n";
    xml += std::string("<dir>") + EMOJI_DIR + "</dir>\n";
    xml += "<selectfont><rejectfont>";
    for (const char* dir : NOTO_DIRS)
        xml += std::string("<glob>") + dir + "/*</glob>";
    xml += std::string("<glob>") + EMOJI_DIR + "/*</glob>";
    xml += "</rejectfont><acceptfont>";
    for (const char* dir : NOTO_DIRS)
        for (const char* face : NOTO_FACES)
            xml += std::string("<glob>") + dir + "/" + face + "</glob>";
    xml += std::string("<glob>") + EMOJI_DIR + "/Symbola*</glob>";
    xml += "</acceptfont></selectfont>\n"
           // The caches that the font packages build, then one of the user's own.
           "<cachedir>/var/cache/fontconfig</cachedir>\n"
           "<cachedir prefix=\"xdg\">fontconfig</cachedir>\n";
    for (const auto& r : RULES) {
        xml += std::string("<match target=\"pattern\"><test name=\"family\"><string>") + r.name +
               "</string></test>"
               "<edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>" +
               r.family +
               "</string></edit>"
               "<edit name=\"weight\" mode=\"assign\" binding=\"strong\"><const>" +
               r.weight +
               "</const></edit>"
               "<edit name=\"width\" mode=\"assign\" binding=\"strong\"><const>" +
               r.width + "</const></edit>" +
               (r.monospaced ? "<edit name=\"family\" mode=\"append_last\"><string>monospace"
                               "</string></edit>"
                             : "") +
               "</match>\n";
    }
    // Every font falls back on the proportional faces last (a monospaced one after its own).
    xml += "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">"
           "<string>sans-serif</string></edit></match>\n";
    xml += "<alias binding=\"strong\"><family>sans-serif</family><prefer>" +
           familyList(std::begin(PROPORTIONAL_FALLBACKS), std::end(PROPORTIONAL_FALLBACKS)) +
           "</prefer></alias>\n"
           "<alias binding=\"strong\"><family>monospace</family><prefer>" +
           familyList(std::begin(MONOSPACED_FALLBACKS), std::end(MONOSPACED_FALLBACKS)) +
           "</prefer></alias>\n"
           "</fontconfig>\n";
    return xml;
}

struct Fonts {
    FcConfig* config = nullptr;
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    // Requested name to matched family, filled by resolvedFamily. An empty family is an answer
    // too: it means the fallback.
    std::map<std::string, std::string> families;
    std::set<std::string> reported;

    Fonts() {
        config = FcConfigCreate();
        const std::string xml = configXml();
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                            FcTrue))
            log("Fonts: the font configuration did not load");
        FcConfigBuildFonts(config);
        // Ours is the process's configuration before the font map is made: the font map's
        // start-up thread then finds one and does not load the system's whole configuration
        // (every font folder and rule file) beside it.
        FcConfigSetCurrent(config);
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_round_glyph_positions(context, FALSE);
    }

    // The family fontconfig picks for name; empty when that is not the family asked for.
    std::string match(const std::string& name) {
        // The wanted family is read after substitution, so it is the rule's target and not the
        // name passed in. "Verdana" turns into "DejaVu Sans", and finding "DejaVu Sans" then
        // counts as a match. A name without a rule stays as it is and must be found under that
        // name.
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcChar8* wanted = nullptr;
        std::string want;
        if (FcPatternGetString(pat, FC_FAMILY, 0, &wanted) == FcResultMatch)
            want = reinterpret_cast<const char*>(wanted);
        FcResult result;
        // FcFontMatch returns the nearest font even when the family is a different one, so a
        // result alone does not prove that the name was found.
        FcPattern* found = FcFontMatch(config, pat, &result);
        std::string got;
        FcChar8* family = nullptr;
        if (found && FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch)
            got = reinterpret_cast<const char*>(family);
        // The family strings belong to the patterns. Both were copied into std::string above, so
        // the patterns can go now.
        if (found) FcPatternDestroy(found);
        FcPatternDestroy(pat);
        // The comparison ignores ASCII case, and the font's own spelling is returned. When nothing
        // was found, got is empty and so is the result.
        return g_ascii_strcasecmp(want.c_str(), got.c_str()) == 0 ? got : std::string();
    }
};

// The first call runs the whole setup, including the scan of the font directories; later calls
// only return the reference.
Fonts& fonts() {
    static Fonts* f = new Fonts; // lives for the whole run
    return *f;
}

std::string toUtf8Part(const std::string& text, int offset, int length) {
    if (offset < 0 || length < 0 || std::size_t(offset) + std::size_t(length) > text.size())
        return {};
    return text.substr(std::size_t(offset), std::size_t(length));
}

// Bytes that are not valid UTF-8 are read as ISO-8859-1: a lone E9 becomes the two bytes C3 A9.
// Pango needs valid UTF-8, so layoutText passes all text through here.
std::string toUtf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gsize written = 0;
    gchar* out = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1",
                           nullptr, &written, nullptr);
    if (!out) return "?";
    std::string s(out, written);
    g_free(out);
    return s;
}

} // namespace

PangoContext* fontContext() {
    return fonts().context;
}

FcConfig* fontConfig() {
    return fonts().config;
}

// Returns an empty string when the fallback is to be used. Hits and misses are both kept, so
// fontconfig is asked once per name. An empty name skips the match and goes straight to the
// fallback.
std::string resolvedFamily(const std::string& font) {
    Fonts& f = fonts();
    auto it = f.families.find(font);
    if (it != f.families.end()) return it->second;
    std::string family = font.empty() ? std::string() : f.match(font);
    if (family.empty()) {
        if (f.reported.insert(font).second)
            log("Font not found: \"" + font + "\"; using " + FALLBACK_FAMILY);
        family.clear();
    }
    f.families.emplace(font, family);
    return family;
}

namespace {
// Raised by layoutText alone. KeptLayout::get calls that only when it cannot reuse its layout, so
// reused layouts do not count.
std::uint64_t layoutCount = 0;
} // namespace

std::uint64_t layoutsMade() {
    return layoutCount;
}

namespace {

// Pango measures in 1/1024 of a unit, so a logical width of 10240 gives 10.0. The ink box is
// stored as its left, top, right and bottom edges. Call this again after any change that moves or
// reshapes the lines.
void measure(TextLayout& t) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(t.layout, &ink, &logical);
    t.width = double(logical.width) / PANGO_SCALE;
    t.height = double(logical.height) / PANGO_SCALE;
    const double s = PANGO_SCALE;
    t.ink = {ink.x / s, ink.y / s, (ink.x + ink.width) / s, (ink.y + ink.height) / s};
    if (ink.width <= 0 || ink.height <= 0) t.ink = Bounds::none(); // blank text draws nothing
}

} // namespace

TextLayout::~TextLayout() {
    if (layout) g_object_unref(layout);
}

// A positive wrapWidth takes precedence: the text then breaks into lines and maxWidth is ignored.
std::unique_ptr<TextLayout> layoutText(const std::string& text, const std::string& font,
                                       double size, double wrapWidth, double maxWidth) {
    ++layoutCount;
    auto t = std::make_unique<TextLayout>();
    const std::string family = resolvedFamily(font);
    t->fallback = family.empty();
    t->layout = pango_layout_new(fontContext());
    PangoFontDescription* desc = pango_font_description_new();
    // The requested name is passed on, not the family it resolved to, so that the rules run again
    // inside Pango. Passing "Liberation Sans" for "HelveticaNeue-Bold" would lose the bold weight.
    pango_font_description_set_family(desc, t->fallback ? FALLBACK_FAMILY : font.c_str());
    // The lower limit keeps the size above zero. Size 12 becomes 12288 Pango units.
    pango_font_description_set_absolute_size(desc, std::max(size, 0.1) * PANGO_SCALE);
    pango_layout_set_font_description(t->layout, desc);
    pango_font_description_free(desc);
    const std::string utf8 = toUtf8(text);
    pango_layout_set_text(t->layout, utf8.c_str(), static_cast<int>(utf8.size()));
    if (wrapWidth > 0) {
        pango_layout_set_width(t->layout, static_cast<int>(wrapWidth * PANGO_SCALE));
        // Lines break between words, and inside a word only when it is too long for a line.
        pango_layout_set_wrap(t->layout, PANGO_WRAP_WORD_CHAR);
    }
    measure(*t);
    // Only a text that does not fit gets a width: one that fits stays laid out as it measures.
    if (wrapWidth <= 0 && maxWidth > 0 && t->width > maxWidth) {
        pango_layout_set_width(t->layout, static_cast<int>(maxWidth * PANGO_SCALE));
        pango_layout_set_ellipsize(t->layout, PANGO_ELLIPSIZE_END);
        // KeptLayout::get reads this flag: a shortened text must be laid out again when its limit
        // changes, since a wider one may show more of it.
        t->shortened = pango_layout_is_ellipsized(t->layout);
        measure(*t);
    }
    return t;
}

} // namespace platform::detail

namespace platform::detail {

const TextLayout& KeptLayout::get(const std::string& text, const std::string& font, double size,
                                  double wrapWidth, PangoAlignment align, double maxWidth) {
    // A text laid out whole that fits a new widest width stays as it is.
    const bool fitsStill = _layout && !_layout->shortened && wrapWidth <= 0 &&
                           (maxWidth <= 0 || _layout->width <= maxWidth);
    // A whole text 80 wide is reused when the limit goes from 100 to 90, but laid out again for
    // 60. The returned reference is good until a later call replaces the layout.
    if (!_layout || text != _text || font != _font || size != _size || wrapWidth != _wrapWidth ||
        (maxWidth != _maxWidth && !fitsStill)) {
        _layout = layoutText(text, font, size, wrapWidth, maxWidth);
        _text = text;
        _font = font;
        _size = size;
        _wrapWidth = wrapWidth;
        // A new layout starts left-aligned. Recording that makes the check below apply any other
        // alignment to it again.
        _align = PANGO_ALIGN_LEFT;
    }
    _maxWidth = maxWidth;
    if (align != _align) {
        // Alignment moves the lines only; the text is not shaped again.
        pango_layout_set_alignment(_layout->layout, align);
        _align = align;
        // Alignment can shift the ink box, so the stored bounds must be taken again.
        measure(*_layout);
    }
    return *_layout;
}

} // namespace platform::detail

namespace platform {

std::vector<FontRun> fontRuns(const std::string& text, const std::string& font, double size) {
    std::vector<FontRun> runs;
    const auto t = detail::layoutText(text, font, size, 0);
    const std::string utf8 = detail::toUtf8(text);
    PangoLayoutIter* it = pango_layout_get_iter(t->layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        if (!run) continue;
        FontRun out;
        const PangoItem* item = run->item;
        out.text = detail::toUtf8Part(utf8, item->offset, item->length);
        if (PangoFont* f = item->analysis.font) {
            PangoFontDescription* d = pango_font_describe(f);
            if (const char* family = pango_font_description_get_family(d)) out.family = family;
            pango_font_description_free(d);
            if (PangoFontFace* face = pango_font_get_face(f))
                out.monospace = pango_font_family_is_monospace(pango_font_face_get_family(face));
        }
        for (int i = 0; i < run->glyphs->num_glyphs; ++i)
            if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++out.missingGlyphs;
        runs.push_back(std::move(out));
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return runs;
}

} // namespace platform

// The app-private font setup: a fontconfig configuration of its own that sees only the
// packaged free fonts and maps every named font (RULES below) to one of them with the right
// weight and width. Text is laid out at 72 dpi without hinting, so one content unit is one
// point and a layout measures the same at every pixel scale.
#include "platform/base/log.h"
#include "platform/display/display_detail.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <map>
#include <set>
#include <string>

namespace platform::detail {

namespace {

// Each rule becomes one match block in configXml. The weight and width are written inside const
// elements, so they must be names that fontconfig knows, such as "bold" or "condensed".
struct FontRule {
    const char* name;
    const char* family;
    const char* weight; // fontconfig constant
    const char* width;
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
    {"AverageMono-Bold", "Liberation Mono", "bold", "normal"},
    {"AverageMonoBold", "Liberation Mono", "bold", "normal"},
    {"AverageMono", "Liberation Mono", "regular", "normal"},
    {"SystemFont", "Liberation Sans", "regular", "normal"},
    {"SystemFont-Bold", "Liberation Sans", "bold", "normal"},
};

// Used twice: as the preferred sans-serif in the configuration, and by layoutText for a font name
// that resolvedFamily could not match.
constexpr const char* FALLBACK_FAMILY = "DejaVu Sans";

// The table's strings go into the XML without escaping, so a rule must not hold characters such as
// & or <.
std::string configXml() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      "<fontconfig>\n"
                      "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                      "<dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                      "<dir>/usr/share/fonts/truetype/freefont</dir>\n"
                      "<cachedir prefix=\"xdg\">fontconfig</cachedir>\n";
    // A pattern asking for "Verdana-Bold" leaves its block asking for "DejaVu Sans" with weight
    // bold and width normal. The assign mode replaces the value instead of adding one, so the old
    // name is no longer a candidate.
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
               r.width + "</const></edit></match>\n";
    }
    xml += std::string("<alias><family>sans-serif</family><prefer><family>") + FALLBACK_FAMILY +
           "</family></prefer></alias>\n"
           "<alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family>"
           "</prefer></alias>\n"
           "</fontconfig>\n";
    return xml;
}

// The configuration, the Pango objects made from it and the answers kept by name. There is no
// destructor, because fonts() never deletes its one instance.
struct Fonts {
    FcConfig* config = nullptr;
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    // Requested name to matched family, filled by resolvedFamily. An empty family is an answer
    // too: it means the fallback.
    std::map<std::string, std::string> families;
    std::set<std::string> reported;

    // The order matters: the XML names the directories, so it is parsed before the fonts are
    // built, and the map gets the configuration before a context is made from it. A configuration
    // that does not parse is only logged, and the setup goes on.
    Fonts() {
        config = FcConfigCreate();
        const std::string xml = configXml();
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                            FcTrue))
            log("Fonts: the font configuration did not load");
        FcConfigBuildFonts(config);
        // The FreeType kind is asked for by name because the next call casts the map to a
        // fontconfig-based one.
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
        // Glyph positions keep their fractions. Rounding them to whole units would make the width
        // of a line depend on the scale it is drawn at.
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

/*
 * Turns style-sheet text into an ordered list of rules and answers queries from it. Parse walks
 * the text with a small state machine, passes each value text to ParseValues and appends what it
 * finds to m_rules. It ends with ExpandShorthands, so the queries find separate sides and
 * background parts in place of shorthands. The queries go through the rules in their stored order
 * and merge the declarations of those that apply, which lets a later rule override an earlier one.
 * Both parsers step over or drop input they can't use instead of reporting an error.
 */
#include "guilib/cssStyleSheet.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>

#include "baselib/log.h"

namespace
{

/// Nested values are copied and freed recursively: a skin is outside input, so the nesting of
/// linear-gradient( is capped (real skins use one level).
constexpr size_t kCssMaxNesting = 32;

// Indexed by CssAttribute, so the order must be that of the enum. Entry 0 stands for the unknown
// attribute and is left out of the lookup. A new enumerator needs its name at the same index: a
// missing last entry would be a null pointer, which AttributeFromName would compare with a
// std::string.
constexpr const char* kCssAttributeNames[eCssAttributeCount] = {
    "",
    "background",
    "background_image",
    "background_repeat",
    "background_color",
    "border_top",
    "border_left",
    "border_bottom",
    "border_right",
    "border",
    "border_radius",
    "right",
    "top",
    "left",
    "bottom",
    "padding_left",
    "padding_right",
    "padding_top",
    "padding_bottom",
    "padding",
    "margin_left",
    "margin_right",
    "margin_top",
    "margin_bottom",
    "margin",
    "width",
    "height",
    "color",
    "font_family",
    "font_size",
    "opacity",
    "ninerect",
    "line_height",
    "text_background_color",
};

bool IsCssBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// '-' and '.' belong to words so that "-1.5px" and "linear-gradient" are each read in one piece.
// '#', '(', ':' and '%' end a word, and the callers deal with them.
bool IsCssWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

/// The word at pos (possibly empty); pos moves past it.
std::string_view ReadCssWord(std::string_view text, size_t& pos)
{
    const size_t start = pos;
    while (pos < text.size() && IsCssWordChar(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

void SkipCssBlanks(std::string_view text, size_t& pos)
{
    while (pos < text.size() && IsCssBlank(text[pos]))
        ++pos;
}

/// The colour of hexadecimal digits as written (#rgb, #rrggbb, #rrggbbaa); false for other lengths.
bool CssHexColour(std::string_view digits, uint32_t& colour)
{
    std::string wide;
    // The short form doubles each digit: "f80" becomes "ff8800" and then takes the six-digit path.
    if (digits.size() == 3) {
        for (char c : digits)
            wide.append(2, c);
    } else if (digits.size() == 6 || digits.size() == 8) {
        wide.assign(digits);
    } else {
        return false;
    }
    // A base-16 conversion that stops at the first character that is not a digit.
    uint64_t value = 0;
    std::from_chars(wide.data(), wide.data() + wide.size(), value, 16);
    const uint32_t v = static_cast<uint32_t>(value);
    // Red is written first but stored in the lowest byte. "112233" is read as 0x112233 and becomes
    // 0x00332211, with the top byte left 0; "11223344" becomes 0x44332211, the last pair landing
    // in the top byte.
    if (wide.size() == 6)
        colour = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    else
        colour = ((v >> 24) & 0xFF) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | ((v & 0xFF) << 24);
    return true;
}

CssValue MakeCssValue(CssValueKind kind)
{
    CssValue value;
    value.m_kind = kind;
    return value;
}

struct TCssKeyword {
    const char* name;
    CssValueKind kind;
};
// Compared with the whole word, so "repeat" can't be taken for the start of "repeat-x" and the
// order of the entries doesn't matter.
constexpr TCssKeyword kCssKeywords[] = {
    {"solid", eCssSolid},     {"no-repeat", eCssNoRepeat}, {"repeat-x", eCssRepeatX}, {"repeat-y", eCssRepeatY},
    {"repeat", eCssRepeat},   {"none", eCssNone},          {"transparent", eCssTransparent},
};

/// A rule with one chain of one selector.
CssRule NewCssRule(std::string_view name)
{
    CssRule rule;
    rule.m_chains.push_back(CssChain(1, CssSelector{std::string(name), eCssStateNone}));
    return rule;
}

/// Merges one declaration into a query result: a known attribute (or any, with replaceUnknown)
/// already there takes the new values in place.
void MergeCssDeclaration(std::vector<CssDeclaration>& result, const CssDeclaration& declaration, bool replaceUnknown)
{
    // Replacing in place keeps the order of first appearance. The match is on the attribute id
    // alone, and unknown attributes share id 0 whatever their names, so Query passes false to have
    // each of them appended.
    if (declaration.m_attribute != eCssUnknown || replaceUnknown)
        for (CssDeclaration& held : result)
            if (held.m_attribute == declaration.m_attribute) {
                held.m_values = declaration.m_values;
                return;
            }
    result.push_back(declaration);
}

// Walks the path once and moves on in the chain at each match; path elements that don't match are
// skipped. The chain "a c" therefore matches the path "a b c".
bool CssChainMatches(const CssChain& chain, const std::vector<CssSelector>& path)
{
    size_t i = 0;
    for (const CssSelector& element : path) {
        // The chain is used up but the path goes on, so the rule speaks of an outer element and
        // not of the one asked about: "a c" doesn't match the path "a c b".
        if (i == chain.size())
            return false;
        const CssSelector& wanted = chain[i];
        if (element.m_name == wanted.m_name && (wanted.m_state == eCssStateNone || wanted.m_state == element.m_state))
            ++i;
    }
    return i == chain.size();
}

/// A selector text as a chain: names separated by blanks, each with an optional ":state".
CssChain ParseCssSelectorText(std::string_view text)
{
    CssChain chain;
    size_t pos = 0;
    while (pos < text.size()) {
        SkipCssBlanks(text, pos);
        if (pos >= text.size())
            break;
        // A state belongs to the name before it, with or without blanks between them. With no name
        // yet there is nothing to attach it to, and the word is dropped.
        if (text[pos] == ':') {
            ++pos;
            const std::string_view word = ReadCssWord(text, pos);
            if (!chain.empty())
                chain.back().m_state = CssStateFromName(word);
            continue;
        }
        const std::string_view word = ReadCssWord(text, pos);
        if (word.empty()) {
            // No word starts here, so pos has to be moved by hand or the loop would never end.
            ++pos;
            continue;
        }
        chain.push_back({std::string(word), eCssStateNone});
    }
    return chain;
}

} // namespace

CssState CssStateFromName(std::string_view word)
{
    std::string name(word);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    if (name == "Checked")
        return eCssStateChecked;
    if (name == "Hover")
        return eCssStateHover;
    if (name == "Down")
        return eCssStateDown;
    if (name == "Disabled")
        return eCssStateDisabled;
    // In a rule None matches any state, so a selector with an unrecognised state applies as if it
    // had been written without one.
    return eCssStateNone;
}

CssAttribute CssStyleSheet::AttributeFromName(std::string name)
{
    // Two is the largest number of '_' in the table, in "text_background_color". A third '-' stays
    // as it is: "a-b-c-d" becomes "a_b_c-d". The name is a copy, so the caller keeps the spelling
    // as written.
    int replaced = 0;
    for (char& c : name)
        if (c == '-' && replaced < 2) {
            c = '_';
            ++replaced;
        }
    for (int id = 1; id < eCssAttributeCount; ++id)
        if (name == kCssAttributeNames[id])
            return static_cast<CssAttribute>(id);
    if (GetLogLevel() >= eLogInfo)
        LogMessageUTF8(u"unknown css attrib %s", name.c_str());
    return eCssUnknown;
}

// The first character of each token decides how it is read, and the value goes into the innermost
// open list. "linear-gradient(#fff, #000)" gives one LinearGradient value with two colours as its
// arguments. Blanks and commas only separate.
std::vector<CssValue> CssStyleSheet::ParseValues(std::string_view text)
{
    std::vector<CssValue> values;
    // The lists values go into: the outer list, then each open linear-gradient's arguments.
    std::vector<std::vector<CssValue>*> lists{&values};
    size_t pos = 0;
    while (true) {
        SkipCssBlanks(text, pos);
        if (pos >= text.size())
            break;
        std::vector<CssValue>& into = *lists.back();
        const char c = text[pos];
        if (c == '#') {
            ++pos;
            uint32_t colour = 0;
            // A colour of an unsupported length is left out and the scan goes on with the next
            // token. The '#' has already been passed, so even a lone one can't stall the loop.
            if (CssHexColour(ReadCssWord(text, pos), colour)) {
                CssValue value = MakeCssValue(eCssColour);
                value.m_colour = colour;
                into.push_back(std::move(value));
            }
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '-') {
            std::string_view word = ReadCssWord(text, pos);
            // Takes off a "px" unit, so "12px" leaves "12". Other trailing letters need no such
            // step, as the conversion stops at the first character that can't continue the number.
            if (!word.empty() && word.back() == 'x')
                word.remove_suffix(word.size() >= 2 ? 2 : word.size());
            // Stays 0 when the conversion fails, as for a lone "-". from_chars ignores the locale,
            // so the decimal separator is '.' on every system.
            double number = 0.0;
            std::from_chars(word.data(), word.data() + word.size(), number);
            CssValue value = MakeCssValue(eCssNumber);
            value.m_number = number;
            into.push_back(std::move(value));
            continue;
        }
        if (c == ')') {
            ++pos;
            // The outer list must stay, because lists.back() is used for each token; a ')' with
            // nothing open is passed over.
            if (lists.size() > 1)
                lists.pop_back();
            continue;
        }
        if (c == ',') {
            ++pos;
            continue;
        }
        const std::string_view word = ReadCssWord(text, pos);
        if (word == "url") {
            if (pos < text.size() && text[pos] == '(')
                ++pos;
            // The text up to ')' is kept as written, blanks included. Without a ')' the rest of
            // the text is taken.
            const size_t close = text.find(')', pos);
            const size_t end = close == std::string_view::npos ? text.size() : close;
            CssValue value = MakeCssValue(eCssUrl);
            value.m_text.assign(text.substr(pos, end - pos));
            into.push_back(std::move(value));
            pos = end; // the ')' closes as any other
            continue;
        }
        // The outer list counts as one, so 32 gradients can be open at once. A 33rd falls through
        // to the Text branch below, which ends the scan.
        if (word == "linear-gradient" && lists.size() <= kCssMaxNesting) {
            if (pos < text.size() && text[pos] == '(')
                ++pos;
            into.push_back(MakeCssValue(eCssLinearGradient));
            // This pointer stays valid because values go only into the innermost list: the list
            // holding the gradient can't grow, and so can't reallocate, until the gradient is
            // closed. Adding to an outer list while an inner one is open would break that.
            lists.push_back(&into.back().m_arguments);
            continue;
        }
        bool keyword = false;
        for (const TCssKeyword& k : kCssKeywords)
            if (word == k.name) {
                into.push_back(MakeCssValue(k.kind));
                keyword = true;
                break;
            }
        if (keyword)
            continue;
        // A word with no meaning of its own makes the whole text one value, which keeps "Arial
        // Black" together. Values read before it stay in front. Leaving the loop here also matters
        // when the word is empty, since pos hasn't moved.
        CssValue whole = MakeCssValue(eCssText);
        whole.m_text.assign(text);
        into.push_back(std::move(whole));
        break;
    }
    return values;
}

// Punctuation is handled before the state is looked at; words are then read according to the
// state. In "a b:hover, c { color: #fff; }" the word a opens a rule, b extends its chain, hover
// sets the state of b, c starts a second chain, and color opens a declaration that receives the
// value. Calls add up: rules from earlier calls stay in front.
void CssStyleSheet::Parse(std::string_view text)
{
    enum TState { eRule, eChain, eNext, eState, eProperty, eValue };
    TState state = eRule;
    size_t pos = 0;
    while (true) {
        SkipCssBlanks(text, pos);
        if (pos >= text.size())
            break;
        if (text.compare(pos, 2, "/*") == 0) {
            // An unclosed comment takes the rest of the text with it.
            const size_t close = text.find("*/", pos + 2);
            pos = close == std::string_view::npos ? text.size() : close + 2;
            continue;
        }
        const char c = text[pos];
        if (c == '{') {
            ++pos;
            state = eProperty;
            continue;
        }
        if (c == '}') {
            ++pos;
            state = eRule;
            continue;
        }
        if (c == ',') {
            ++pos;
            state = eChain;
            continue;
        }
        if (c == ';') {
            ++pos;
            state = eProperty;
            continue;
        }
        // After a property name the colon starts a value, after a selector name a state.
        if (c == ':' && (state == eProperty || state == eNext)) {
            ++pos;
            state = state == eProperty ? eValue : eState;
            continue;
        }
        if (state == eValue) {
            // The value is cut out in one piece up to ';', so commas, colons and parentheses
            // inside it are left to ParseValues. pos stays on the ';', which the next round uses
            // to return to eProperty.
            const size_t semicolon = text.find(';', pos);
            const size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
            std::vector<CssValue> values = ParseValues(text.substr(pos, end - pos));
            pos = end;
            if (!m_rules.empty() && !m_rules.back().m_declarations.empty()) {
                // Appended, not assigned: an unknown attribute already holds its name as first
                // value, so an unknown "foo: 1" ends up as the text "foo" followed by the number
                // 1.
                std::vector<CssValue>& into = m_rules.back().m_declarations.back().m_values;
                for (CssValue& v : values)
                    into.push_back(std::move(v));
            }
            continue;
        }
        // '*' isn't a word character, so ReadCssWord would return nothing for it and it would be
        // skipped.
        if (state == eRule && c == '*') {
            ++pos;
            m_rules.push_back(NewCssRule("*"));
            state = eNext;
            continue;
        }
        const std::string_view word = ReadCssWord(text, pos);
        if (word.empty()) {
            // A character no name can hold: step over it rather than stall.
            ++pos;
            continue;
        }
        switch (state) {
        case eRule:
            m_rules.push_back(NewCssRule(word));
            state = eNext;
            break;
        case eChain:
            // Text may begin with ',' or '{' before any rule exists, and back() on an empty vector
            // is undefined; the cases below check for the same reason.
            if (!m_rules.empty())
                m_rules.back().m_chains.push_back(CssChain(1, CssSelector{std::string(word), eCssStateNone}));
            state = eNext;
            break;
        case eNext:
            if (!m_rules.empty() && !m_rules.back().m_chains.empty())
                m_rules.back().m_chains.back().push_back({std::string(word), eCssStateNone});
            break;
        case eState:
            if (!m_rules.empty() && !m_rules.back().m_chains.empty() && !m_rules.back().m_chains.back().empty())
                m_rules.back().m_chains.back().back().m_state = CssStateFromName(word);
            state = eNext;
            break;
        case eProperty:
            if (!m_rules.empty()) {
                CssDeclaration declaration;
                declaration.m_attribute = AttributeFromName(std::string(word));
                // The id no longer tells which attribute it was, so the name is kept as written in
                // the first value.
                if (declaration.m_attribute == eCssUnknown) {
                    CssValue name = MakeCssValue(eCssText);
                    name.m_text.assign(word);
                    declaration.m_values.push_back(std::move(name));
                }
                m_rules.back().m_declarations.push_back(std::move(declaration));
            }
            break;
        case eValue:
            break;
        }
    }
    // Goes over all rules, including those of earlier calls. These hold no shorthands any more and
    // are left as they are.
    ExpandShorthands();
}

// Each shorthand is replaced where it stands. Its parts are inserted one by one right after it, so
// the part inserted last comes first: the expansion is built in a new list, each shorthand's parts
// appended in reverse order of insertion, which keeps the whole pass linear.
void CssStyleSheet::ExpandShorthands()
{
    std::vector<CssDeclaration> parts;
    for (CssRule& rule : m_rules) {
        std::vector<CssDeclaration>& list = rule.m_declarations;
        const auto isShorthand = [](const CssDeclaration& d) {
            return d.m_attribute == eCssBackground || d.m_attribute == eCssBorder || d.m_attribute == eCssPadding ||
                   d.m_attribute == eCssMargin;
        };
        if (std::none_of(list.begin(), list.end(), isShorthand))
            continue;
        std::vector<CssDeclaration> expanded;
        expanded.reserve(list.size());
        for (CssDeclaration& declaration : list) {
            const CssAttribute attribute = declaration.m_attribute;
            parts.clear();
            const auto insertAfter = [&parts](CssAttribute a, std::vector<CssValue> values) {
                parts.push_back(CssDeclaration{a, std::move(values)});
            };
            // Because the parts come out reversed and the last one wins in a query, the first
            // value that sets an attribute prevails. "#fff url(a.png)" expands to a colour from
            // the url, the image, then the colour #fff, so a query answers #fff with the image.
            if (attribute == eCssBackground) {
                for (const CssValue& v : declaration.m_values) {
                    switch (v.m_kind) {
                    case eCssUrl:
                    case eCssTransparent:
                        insertAfter(eCssBackgroundImage, {v});
                        insertAfter(eCssBackgroundColor, {v, v});
                        break;
                    case eCssLinearGradient:
                        insertAfter(eCssBackgroundImage, {v});
                        break;
                    case eCssColour:
                        insertAfter(eCssBackgroundColor, {v});
                        break;
                    case eCssRepeat:
                        insertAfter(eCssBackgroundRepeat, {v});
                        break;
                    // Kinds without a case, such as numbers, add nothing to the expansion.
                    default:
                        break;
                    }
                }
                // The background declaration itself goes.
                std::move(parts.rbegin(), parts.rend(), std::back_inserter(expanded));
                continue;
            }
            CssAttribute sides[4];
            if (attribute == eCssBorder) {
                sides[0] = eCssBorderLeft, sides[1] = eCssBorderRight, sides[2] = eCssBorderTop, sides[3] = eCssBorderBottom;
            } else if (attribute == eCssPadding) {
                sides[0] = eCssPaddingLeft, sides[1] = eCssPaddingRight, sides[2] = eCssPaddingTop,
                sides[3] = eCssPaddingBottom;
            } else if (attribute == eCssMargin) {
                sides[0] = eCssMarginLeft, sides[1] = eCssMarginRight, sides[2] = eCssMarginTop, sides[3] = eCssMarginBottom;
            } else {
                expanded.push_back(std::move(declaration));
                continue;
            }
            // Each side gets the full value list; values aren't dealt out among the sides.
            // "padding: 4px" becomes bottom, top, right and left, in that order, each with 4. The
            // three copies must be made before the declaration is moved into the new list below.
            for (int s = 0; s < 3; ++s)
                insertAfter(sides[s], declaration.m_values);
            // The shorthand becomes the fourth side and stays first.
            declaration.m_attribute = sides[3];
            expanded.push_back(std::move(declaration));
            std::move(parts.rbegin(), parts.rend(), std::back_inserter(expanded));
        }
        // The old declarations have been moved from by now, so the list has to be replaced as a
        // whole.
        list = std::move(expanded);
    }
}

// There is no weighing of selectors: order alone decides. With "a" setting a colour and a later
// "*" setting another, the path "a" gets that of "*".
std::vector<CssDeclaration> CssStyleSheet::Query(const std::vector<CssSelector>& path) const
{
    std::vector<CssDeclaration> result;
    for (const CssRule& rule : m_rules) {
        bool applies = false;
        // One matching chain is enough, and stopping there merges the rule once; a second merge
        // would double its unknown attributes. A chain that starts with "*" applies to any path,
        // whatever follows it.
        for (const CssChain& chain : rule.m_chains)
            if ((!chain.empty() && chain[0].m_name == "*") || CssChainMatches(chain, path)) {
                applies = true;
                break;
            }
        if (!applies)
            continue;
        for (const CssDeclaration& declaration : rule.m_declarations)
            MergeCssDeclaration(result, declaration, false);
    }
    return result;
}

// Stricter than Query: the chain must have the same length and the same names in the same places,
// so "b" doesn't find a rule for "a b", and "*" is no wildcard. A rule without a state still
// answers a selector that has one, while "a:hover" answers only "a:hover".
std::vector<CssDeclaration> CssStyleSheet::QuerySelector(std::string_view selector) const
{
    const CssChain wanted = ParseCssSelectorText(selector);
    std::vector<CssDeclaration> result;
    for (const CssRule& rule : m_rules) {
        bool applies = false;
        for (const CssChain& chain : rule.m_chains) {
            if (chain.size() != wanted.size())
                continue;
            bool equal = true;
            for (size_t k = 0; k < chain.size() && equal; ++k)
                equal = chain[k].m_name == wanted[k].m_name &&
                        (chain[k].m_state == eCssStateNone || chain[k].m_state == wanted[k].m_state);
            if (equal) {
                applies = true;
                break;
            }
        }
        if (!applies)
            continue;
        for (const CssDeclaration& declaration : rule.m_declarations)
            MergeCssDeclaration(result, declaration, true);
    }
    return result;
}

std::vector<CssDeclaration> CssStyleSheet::QuerySelector(std::string_view first, std::string_view second) const
{
    std::vector<CssDeclaration> result = QuerySelector(first);
    // Attributes found by both keep their place from the first and take the values of the second.
    if (!second.empty() && second != first)
        for (const CssDeclaration& declaration : QuerySelector(second))
            MergeCssDeclaration(result, declaration, true);
    return result;
}

// Created on the first call, so callers don't depend on the order in which global objects are
// initialised.
CssStyleSheet& GetStyleSheet()
{
    static CssStyleSheet s_styleSheet;
    return s_styleSheet;
}

#pragma once
// The toolkit's small CSS dialect: style-sheet text parsed into rules of selector
// chains and declarations, shorthands expanded at parse time, and the cascade that
// answers a widget's selector path. What the declarations mean to a widget is the
// business of the styled objects and the skin.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum CssValueKind : int {
    eCssNumber = 0,
    eCssColour = 1,
    eCssSolid = 2,
    eCssLinearGradient = 3,
    eCssUrl = 4,
    eCssNoRepeat = 5,
    eCssRepeatX = 6,
    eCssRepeatY = 7,
    eCssRepeat = 8,
    eCssNone = 9,
    eCssTransparent = 10,
    eCssText = 11,
};

struct CssValue {
    CssValueKind m_kind = eCssNumber;
    double m_number = 0.0;
    uint32_t m_colour = 0; ///< 0xAABBGGRR
    std::string m_text;    ///< Url and Text
    std::vector<CssValue> m_arguments; ///< LinearGradient
};

enum CssAttribute : int {
    eCssUnknown = 0,
    eCssBackground = 1,
    eCssBackgroundImage = 2,
    eCssBackgroundRepeat = 3,
    eCssBackgroundColor = 4,
    eCssBorderTop = 5,
    eCssBorderLeft = 6,
    eCssBorderBottom = 7,
    eCssBorderRight = 8,
    eCssBorder = 9,
    eCssBorderRadius = 10,
    eCssRight = 11,
    eCssTop = 12,
    eCssLeft = 13,
    eCssBottom = 14,
    eCssPaddingLeft = 15,
    eCssPaddingRight = 16,
    eCssPaddingTop = 17,
    eCssPaddingBottom = 18,
    eCssPadding = 19,
    eCssMarginLeft = 20,
    eCssMarginRight = 21,
    eCssMarginTop = 22,
    eCssMarginBottom = 23,
    eCssMargin = 24,
    eCssWidth = 25,
    eCssHeight = 26,
    eCssColor = 27,
    eCssFontFamily = 28,
    eCssFontSize = 29,
    eCssOpacity = 30,
    eCssNinerect = 31,
    eCssLineHeight = 32,
    eCssTextBackgroundColor = 33,
    eCssAttributeCount = 34,
};

enum CssState : int {
    eCssStateNone = 0,
    eCssStateChecked = 1,
    eCssStateHover = 2,
    eCssStateDown = 3,
    eCssStateDisabled = 4,
};

struct CssSelector {
    std::string m_name; ///< a class name, or "*"
    CssState m_state = eCssStateNone; ///< in a rule: 0 matches any state
};

/// For the unknown attribute the first value is a Text value naming the attribute as written.
struct CssDeclaration {
    CssAttribute m_attribute = eCssUnknown;
    std::vector<CssValue> m_values;
};

using CssChain = std::vector<CssSelector>;

struct CssRule {
    std::vector<CssChain> m_chains;
    std::vector<CssDeclaration> m_declarations;
};

/// The state of a selector word: the first letter upper-cased, then "Checked", "Hover", "Down" or
/// "Disabled"; anything else is None.
CssState CssStateFromName(std::string_view word);

class CssStyleSheet
{
  public:
    /// Appends the rules of UTF-8 style-sheet text, then expands the shorthands of every rule.
    void Parse(std::string_view text);
    /// The cascade: at most one declaration per known attribute, in order of first appearance,
    /// later rules overriding earlier ones; unknown attributes are all kept.
    std::vector<CssDeclaration> Query(const std::vector<CssSelector>& path) const;
    /// The declarations of the rules with a chain equal to the selector text ("a b:hover").
    std::vector<CssDeclaration> QuerySelector(std::string_view selector) const;
    /// QuerySelector of first, with that of second (when not empty and different) merged over it.
    std::vector<CssDeclaration> QuerySelector(std::string_view first, std::string_view second) const;
    void Clear() { m_rules.clear(); }

    const std::vector<CssRule>& GetRules() const { return m_rules; }
    std::vector<CssRule>& GetRules() { return m_rules; }

    /// The values of one declaration's text.
    static std::vector<CssValue> ParseValues(std::string_view text);
    /// The attribute of a name as written ('-' allowed for the first two '_'); unknown is logged.
    static CssAttribute AttributeFromName(std::string name);

  private:
    void ExpandShorthands();

    std::vector<CssRule> m_rules;
};

/// The process-wide style sheet that skins fill and widgets query. Main thread.
CssStyleSheet& GetStyleSheet();

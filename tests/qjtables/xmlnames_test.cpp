/*
 * Checks the process-wide table that maps XML names to numeric ids and back. The fixture fills the
 * table before each test, so the tests need no order among themselves but rely on repeated
 * creation being harmless. Expected ids are written as literals, so inserting or moving a name
 * shows up as a failure.
 */
#include "qjtables/xmlNames.h"

#include <string>

#include <gtest/gtest.h>

#include "baselib/xmlCommon.h"
#include "support/logcapture.h"

namespace {

class SchemaXmlNames : public ::testing::Test {
protected:
    void SetUp() override { CreateXmlNames(); }
};

TEST_F(SchemaXmlNames, RegistryHoldsEveryIdInOrder)
{
    ASSERT_EQ(GetXMLNameCount(), 839);
    const auto names = GetSchemaXmlNames();
    // Fatal on mismatch, because the loop below indexes up to names[739]: ids 100 to 839 inclusive
    // make 740 entries, and id 116 reads names[16], "Game".
    ASSERT_EQ(names.size(), 740u);
    for (int id = 100; id <= 839; ++id)
        EXPECT_EQ(GetXMLName(id), wxString(names[id - 100])) << "id " << id;
    // The 41 ids between the base names and the schema names must stay filled, or every later id
    // would shift.
    for (int id = 59; id <= 99; ++id)
        EXPECT_EQ(GetXMLName(id), wxString(u"DSunused")) << "id " << id;
}

TEST_F(SchemaXmlNames, NamesAndIdsAgree)
{
    struct TCase {
        int id;
        const char* name;
    };
    // Id 58 can't be added here: its name "Text" looks up as 209, so the reverse check would fail.
    const TCase cases[] = {
        {100, "GloamcrestAdventure"},
        {116, "Game"},
        {129, "Scene"},
        {209, "Text"},
        {370, "GameId"},
        {557, "CommentSetEntries"},
        {625, "ActionSavedObject"},
        {678, "AreaActionCharacter"},
        {680, "AreaActionAction"},
        {837, "AudioBusEvents"},
        {838, "SceneAudioBusses"},
        {839, "GloamcrestAdventureMax"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GetXMLName(c.id), wxString(c.name)) << c.id;
        EXPECT_EQ(GetXMLId(c.name), c.id) << c.name;
    }
    EXPECT_EQ(XmlId::AudioBusEvents, 837);
    EXPECT_EQ(XmlId::SceneAudioBusses, 838);
}

TEST_F(SchemaXmlNames, TextIsBothBaseNameAndRowName)
{
    EXPECT_EQ(GetXMLName(58), wxString(u"Text"));
    EXPECT_EQ(GetXMLName(209), wxString(u"Text"));
    EXPECT_EQ(GetXMLId("Text"), 209);
    EXPECT_EQ(GetXMLId(wxString(u"Text")), 209);
}

TEST_F(SchemaXmlNames, EnumeratorsMatchTheRegisteredNames)
{
    const auto names = GetSchemaXmlNames();
    // The list starts at index 0, so the first schema id is subtracted from the enumerator.
    EXPECT_EQ(std::u16string(names[XmlId::SceneSprite - kFirstSchemaXmlId]), u"SceneSprite");
    EXPECT_EQ(std::u16string(names[XmlId::ActionPartCommand - kFirstSchemaXmlId]), u"ActionPartCommand");
    EXPECT_EQ(std::u16string(names[XmlId::GameShaderLinks - kFirstSchemaXmlId]), u"GameShaderLinks");
    EXPECT_EQ(XmlId::ActionPartCommand, 179);
    EXPECT_EQ(XmlId::GameShaderLinks, 820);
}

TEST_F(SchemaXmlNames, SecondCreationRegistersNothing)
{
    // Must exist before the calls below to catch their errors; SetUp has already done the first
    // creation.
    TLogCapture log(eLogError);
    CreateXmlNames();
    CreateXmlNames();
    EXPECT_EQ(GetXMLNameCount(), 839);
    EXPECT_FALSE(log.Contains("AddXMLName failed"));
}

} // namespace

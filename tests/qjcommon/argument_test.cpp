// Typed argument values: defaults of every getter, setters that replace and
// list setters that reuse, appenders that turn a value into a list, the path
// prefix, the tags a value may take, deep copies with counted object
// references, the conversions in place and the Lua value each tag pushes.

#include <string>
#include <vector>

#include "datastruct/gloamcrestobject.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "scriptingtest.h"

namespace
{

using TTexts = std::vector<std::string>;

class Argument : public TScriptingTest
{
  protected:
    /// Pushes the value, stores it in the global v and returns what probe says of it.
    TTexts Pushed(const TArgument& value, const std::string& probe)
    {
        value.PushLua();
        lua_setglobal(L, "v");
        // PushLua has to leave exactly one value, which lua_setglobal takes off again; any other
        // count would show here as a changed stack height.
        EXPECT_EQ(lua_gettop(L), m_iTop);
        return Run(probe);
    }
};

// A getter that does not fit the tag answers with a fixed default instead of failing. Not all
// defaults are zero: the point is (-1,-1) and the language of the text is -1.
TEST_F(Argument, NewValueGivesEveryDefault)
{
    const TArgument value;
    EXPECT_EQ(value.GetType(), A_NONE);
    EXPECT_FALSE(value.GetBool());
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_EQ(value.GetFloat(), 0.0f);
    EXPECT_EQ(value.GetPoint(), wxPoint(-1, -1));
    EXPECT_EQ(value.GetRect(), wxRect());
    EXPECT_TRUE(value.GetString().empty());
    EXPECT_TRUE(value.GetPath().empty());
    EXPECT_TRUE(value.GetObject().GetPtr() == nullptr);
    EXPECT_EQ(value.GetText().language, -1);
    EXPECT_TRUE(value.GetIntList().empty());
    EXPECT_TRUE(value.GetObjectList().empty());
}

// Reading a float as an int gives the default 0, not 2. Only the explicit conversion changes the
// tag, and it cuts toward zero: 2.7 becomes 2 and -2.7 becomes -2, where rounding down would give
// -3.
TEST_F(Argument, GettersNeverConvertAndFloatsNarrow)
{
    TArgument value;
    value.SetFloat(2.7);
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_TRUE(value.GetString().empty());
    EXPECT_TRUE(value.ConvertFloatToInt());
    EXPECT_EQ(value.GetType(), A_INT);
    EXPECT_EQ(value.GetInt(), 2);
    EXPECT_FALSE(value.ConvertFloatToInt()) << "an int is not taken";
    EXPECT_EQ(value.GetInt(), 2);

    value.SetFloat(-2.7);
    EXPECT_TRUE(value.ConvertFloatToInt());
    EXPECT_EQ(value.GetInt(), -2);

    // 0.1 has no exact binary form. The value keeps the double and narrows it only in GetFloat, so
    // each getter equals its own literal; had it been stored as a float, GetDouble would differ
    // from 0.1.
    value.SetFloat(0.1);
    EXPECT_EQ(value.GetFloat(), 0.1f);
    EXPECT_EQ(value.GetDouble(), 0.1);
}

TEST_F(Argument, PathPrefixIsRemovedOnlyFromSingleValuesAndAppendedPaths)
{
    struct Case {
        const char16_t* given;
        const char16_t* stored;
    };
    // The prefix is cut only at the very start and only in lower case. A path that is nothing but
    // the prefix becomes empty and still keeps the tag A_PATH.
    for (const Case& c : {Case{u"zorpath:scenes/a.png", u"scenes/a.png"}, Case{u"ZORPATH:a", u"ZORPATH:a"},
                          Case{u"x zorpath:a", u"x zorpath:a"}, Case{u"zorpath:", u""}}) {
        TArgument value;
        value.SetPath(c.given);
        EXPECT_EQ(value.GetType(), A_PATH);
        EXPECT_EQ(value.GetPath(), wxString(c.stored));
        EXPECT_TRUE(value.GetString().empty()) << "a path is no string";
    }
    TArgument path;
    path.SetPath(u"zorpath:scenes/a.png");
    EXPECT_EQ(Pushed(path, "return v"), TTexts{"scenes/a.png"});

    TArgument list;
    // SetPathList stores its entries as given, while AddPath strips the prefix as SetPath does, so
    // the same text ends up in one list in two forms.
    list.SetPathList({TUTF8String("zorpath:a")});
    EXPECT_EQ(std::string(list.GetPathList().at(0).c_str()), "zorpath:a");
    list.AddPath(u"zorpath:a");
    ASSERT_EQ(list.GetPathList().size(), 2u);
    EXPECT_EQ(std::string(list.GetPathList()[1].c_str()), "a");
}

TEST_F(Argument, AppendersTurnOtherValuesIntoTheirListAndListSettersReuseTheList)
{
    TArgument value;
    value.SetString(u"text");
    // The string is dropped, not converted, and the new list starts with the 5 alone.
    value.AddInt(5);
    EXPECT_EQ(value.GetType(), A_INTLIST);
    EXPECT_EQ(value.GetIntList(), (std::vector<int32_t>{5}));
    value.AddInt(6);
    EXPECT_EQ(value.GetIntList(), (std::vector<int32_t>{5, 6}));

    // The address of the inner vector is kept to show that SetIntList fills the existing list. It
    // may only be compared while the tag stays A_INTLIST, so this comes before AddFloat.
    const std::vector<int32_t>* list = &value.GetIntList();
    value.SetIntList({7, 8, 9});
    EXPECT_EQ(&value.GetIntList(), list) << "the list of the same tag is reused";
    EXPECT_EQ(value.GetIntList(), (std::vector<int32_t>{7, 8, 9}));

    // An appender of another type starts afresh: 7, 8 and 9 are not carried over as floats.
    value.AddFloat(1.5f);
    EXPECT_EQ(value.GetType(), A_FLOATLIST);
    EXPECT_EQ(value.GetFloatList(), (std::vector<float>{1.5f}));
    EXPECT_TRUE(value.GetIntList().empty());

    // A setter whose argument is the value's own payload.
    value.SetString(u"same");
    // The setter must take the new text before it lets go of the old one, or it would read a
    // string that is already gone.
    value.SetString(value.GetString());
    EXPECT_EQ(value.GetString(), wxString(u"same"));
}

TEST_F(Argument, SetTypeTakesTheValueTagsOnly)
{
    TArgument value;
    // Setting a list tag gives an empty list of that kind, and the copy below keeps the tag
    // although there is nothing in the list; the 3 held by the target is replaced.
    value.SetType(A_FLOATLIST);
    EXPECT_EQ(value.GetType(), A_FLOATLIST);
    EXPECT_TRUE(value.GetFloatList().empty());
    TArgument copy;
    copy.SetInt(3);
    value.CopyTo(copy);
    EXPECT_EQ(copy.GetType(), A_FLOATLIST);
    EXPECT_TRUE(copy.GetFloatList().empty());

    // A point made by its tag is (0,0), unlike the (-1,-1) that GetPoint returns for a value that
    // is no point.
    value.SetType(A_POINT);
    EXPECT_EQ(value.GetPoint(), wxPoint(0, 0));

    // A_VARIANT and A_TABLE are kinds a parser syntax can ask for, but no value can carry them. A
    // refused tag does not keep the old value: the string is lost, the tag becomes A_NONE and one
    // line is logged.
    for (int tag : {int(A_NONE), int(A_VARIANT), int(A_TABLE), 99, -1}) {
        TLogCapture log;
        value.SetString(u"before");
        value.SetType(tag);
        EXPECT_EQ(value.GetType(), A_NONE) << tag;
        ASSERT_EQ(log.Lines().size(), 1u) << tag;
        EXPECT_TRUE(log.Contains("false")) << log.Lines()[0];
    }
}

// The parser's messages use the same words, as in "expected zorobjectlist", so a renamed type
// shows up in the expected texts of the parser tests too. A number without a type gives an empty
// name.
TEST_F(Argument, ShortTypeNames)
{
    EXPECT_EQ(wxString(GetArgumentTypeName(A_OBJECT)), wxString(u"zorobject"));
    EXPECT_EQ(wxString(GetArgumentTypeName(A_TEXT)), wxString(u"text"));
    EXPECT_EQ(wxString(GetArgumentTypeName(A_TEXTLIST)), wxString(u"textlist"));
    EXPECT_EQ(wxString(GetArgumentTypeName(A_OBJECTLIST)), wxString(u"zorobjectlist"));
    EXPECT_EQ(wxString(GetArgumentTypeName(A_VARIANT)), wxString(u"variant"));
    EXPECT_EQ(wxString(GetArgumentTypeName(A_TABLE)), wxString(u"table"));
    EXPECT_EQ(wxString(GetArgumentTypeName(22)), wxString());
}

TEST_F(Argument, CopiesAreDeepAndCountObjectReferences)
{
    TArgument path, pathCopy;
    path.SetPath(u"zorpath:a/b.png");
    path.CopyTo(pathCopy);
    EXPECT_EQ(pathCopy.GetType(), A_PATH);
    EXPECT_EQ(pathCopy.GetPath(), wxString(u"a/b.png"));

    const TZorObjRef scene = Object(u"(4,1)");
    const TZorObjRef door = Object(u"(6,1)");
    const TZorObjRef keeper = Object(u"(0,1)");
    // The reference counts below are read through these pointers, so a failed lookup has to end
    // the test here.
    ASSERT_TRUE(scene.GetPtr() && door.GetPtr() && keeper.GetPtr());
    TArgument list;
    for (const TZorObjRef* object : {&scene, &door, &keeper})
        list.AddObject(*object);
    // Taken after the list has its own references, so that a difference of one further down can
    // only come from the copy.
    const uint32_t before[] = {scene.GetPtr()->GetRefCount(), door.GetPtr()->GetRefCount(),
                               keeper.GetPtr()->GetRefCount()};
    {
        // The inner block ends the life of the copy, which has to give back one reference for each
        // object.
        TArgument copy;
        list.CopyTo(copy);
        ASSERT_EQ(copy.GetObjectList().size(), 3u);
        EXPECT_EQ(scene.GetPtr()->GetRefCount(), before[0] + 1);
        EXPECT_EQ(door.GetPtr()->GetRefCount(), before[1] + 1);
        EXPECT_EQ(keeper.GetPtr()->GetRefCount(), before[2] + 1);
    }
    EXPECT_EQ(scene.GetPtr()->GetRefCount(), before[0]) << "the copy released its references";

    TArgument none, target;
    target.SetString(u"x");
    // Copying an empty value clears the target; its string does not survive.
    none.CopyTo(target);
    EXPECT_EQ(target.GetType(), A_NONE);

    TLogCapture log;
    TArgument objects;
    // An empty reference is logged and not stored, yet the value has already become an object
    // list.
    objects.AddObject(TZorObjRef());
    EXPECT_EQ(objects.GetType(), A_OBJECTLIST);
    EXPECT_TRUE(objects.GetObjectList().empty());
    EXPECT_TRUE(log.Contains("false"));
}

TEST_F(Argument, ConversionsInPlace)
{
    TArgument any;
    // The pair (-2,-2) names no single object but stands for any object, so the conversion
    // succeeds without a lookup in a table.
    any.SetString(u"(-2,-2)");
    EXPECT_TRUE(any.ConvertStringToObject());
    EXPECT_EQ(any.GetType(), A_OBJECT);
    EXPECT_TRUE(any.GetObject().IsAnyObject());

    TArgument scene;
    scene.SetString(u"Scenes[Lighthouse]");
    EXPECT_TRUE(scene.ConvertStringToObject());
    // Comparing pointers shows that the name and the number pair lead to the same object.
    EXPECT_EQ(scene.GetObject().GetPtr(), Object(u"(4,1)").GetPtr());

    {
        // A failed conversion must leave tag and text untouched, so that the caller can still
        // report or use the string.
        TLogCapture log;
        TArgument missing;
        missing.SetString(u"Scenes[NoSuch]");
        EXPECT_FALSE(missing.ConvertStringToObject());
        EXPECT_EQ(missing.GetType(), A_STRING);
        EXPECT_EQ(missing.GetString(), wxString(u"Scenes[NoSuch]"));
        // The condition in the message guards against reading the first line of an empty log.
        EXPECT_TRUE(log.Contains("Can't find object \"NoSuch\"")) << (log.Lines().empty() ? "" : log.Lines()[0]);
    }

    TArgument none;
    // A value without a type converts to an empty reference and counts as a success, though no
    // object is found.
    EXPECT_TRUE(none.ConvertStringToObject());
    EXPECT_EQ(none.GetType(), A_OBJECT);
    EXPECT_TRUE(none.GetObject().GetPtr() == nullptr);

    TArgument floats;
    // The same holds for lists: A_NONE becomes an empty int list. Real entries are cut toward
    // zero, 2.9 to 2 and -2.9 to -2, and a value with another tag is refused unchanged.
    EXPECT_TRUE(floats.ConvertFloatListToIntList());
    EXPECT_EQ(floats.GetType(), A_INTLIST);
    EXPECT_TRUE(floats.GetIntList().empty());
    floats.SetFloatList({2.9f, -2.9f});
    EXPECT_TRUE(floats.ConvertFloatListToIntList());
    EXPECT_EQ(floats.GetIntList(), (std::vector<int32_t>{2, -2}));
    TArgument integer;
    integer.SetInt(4);
    EXPECT_FALSE(integer.ConvertFloatListToIntList());
    EXPECT_EQ(integer.GetInt(), 4);

    TArgument names;
    names.SetStringList({TUTF8String("Scenes[Lighthouse]"), TUTF8String("(6,1)")});
    EXPECT_TRUE(names.ConvertStringListToObjectList());
    ASSERT_EQ(names.GetObjectList().size(), 2u);
    EXPECT_EQ(names.GetObjectList()[1], Object(u"(6,1)").GetPtr());

    TLogCapture log;
    TArgument broken;
    // The first entry can be resolved and the second cannot. The list must stay a string list with
    // both entries, not end up half converted.
    broken.SetStringList({TUTF8String("(6,1)"), TUTF8String("Scenes[NoSuch]")});
    EXPECT_FALSE(broken.ConvertStringListToObjectList());
    EXPECT_EQ(broken.GetType(), A_STRINGLIST);
    EXPECT_EQ(broken.GetStringList().size(), 2u);
}

TEST_F(Argument, EachTagPushesItsLuaForm)
{
    TArgument value;
    EXPECT_EQ(Pushed(value, "return type(v)"), TTexts{"nil"});
    value.SetBool(true);
    EXPECT_EQ(Pushed(value, "return v"), TTexts{"true"});
    value.SetInt(-7);
    EXPECT_EQ(Pushed(value, "return v"), TTexts{"-7"});
    value.SetFloat(2.5);
    EXPECT_EQ(Pushed(value, "return v"), TTexts{"2.5"});
    value.SetPoint(wxPoint(3, 4));
    EXPECT_EQ(Pushed(value, "return v.x, v.y"), (TTexts{"3", "4"}));
    value.SetRect(wxRect(1, 2, 3, 4));
    EXPECT_EQ(Pushed(value, "return v.x, v.y, v.width, v.height"), (TTexts{"1", "2", "3", "4"}));
    value.SetString(u"Grüße");
    EXPECT_EQ(Pushed(value, "return v"), TTexts{"Grüße"});
    value.SetText(TTextEntry{TUTF8String("Wake up"), TUTF8String("a.ogg"), 2});
    EXPECT_EQ(Pushed(value, "return v.text, v.sound, v.language"), (TTexts{"Wake up", "a.ogg", "2"}));
    value.SetObject(Object(u"(4,1)"));
    // rawequal ignores metamethods, so true means that pushing gives the very value scripts find
    // in Scenes, not a second wrapper that merely compares equal.
    EXPECT_EQ(Pushed(value, "return rawequal(v, Scenes.Lighthouse)"), TTexts{"true"});
    // An empty reference differs from a value without a type: that one pushes nil, this one the
    // emptyObject of the scripts.
    value.SetObject(TZorObjRef());
    EXPECT_EQ(Pushed(value, "return v == emptyObject, tostring(v)"), (TTexts{"true", "---Empty---"}));
    value.SetIntList({1, 2});
    EXPECT_EQ(Pushed(value, "return #v, v[2]"), (TTexts{"2", "2"}));
    value.SetStringList({TUTF8String("a"), TUTF8String("b")});
    EXPECT_EQ(Pushed(value, "return #v, v[1]"), (TTexts{"2", "a"}));
    TSprite sprite(u"pics/a.png");
    value.SetSpriteList({sprite});
    EXPECT_EQ(Pushed(value, "return #v, v[1].path"), (TTexts{"1", "pics/a.png"}));

    TArgument objects;
    for (const char16_t* path : {u"(4,1)", u"(6,1)", u"(0,1)"})
        objects.AddObject(Object(path));
    // Pushed directly and not through the helper, because the metatable is examined while the
    // table is still on the stack.
    objects.PushLua();
    ASSERT_TRUE(lua_getmetatable(L, -1));
    luaL_getmetatable(L, kTableMetatable);
    // The stack now holds the table, its metatable and the registered metatable. Popping two
    // leaves the table on top for lua_setglobal.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    lua_setglobal(L, "v");
    EXPECT_EQ(Run("return #v, rawequal(v[1], Scenes.Lighthouse), type(v[3])"),
              (TTexts{"3", "true", "userdata"}));
}

TEST_F(Argument, MovingHandsThePayloadOver)
{
    TArgument first;
    first.SetStringList({TUTF8String("a")});
    TArgument second(std::move(first));
    EXPECT_EQ(second.GetType(), A_STRINGLIST);
    // The source gives up its payload and falls back to A_NONE, so only one of the two values
    // releases the list.
    EXPECT_EQ(first.GetType(), A_NONE); // NOLINT(bugprone-use-after-move): moved-from is A_NONE
    TArgument third;
    third.SetString(u"old");
    // Move assignment also has to replace what the target held, here a string of another tag.
    third = std::move(second);
    EXPECT_EQ(third.GetStringList().size(), 1u);
}

} // namespace

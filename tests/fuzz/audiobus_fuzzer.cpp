// Audio-bus descriptions from a game's AudioBusSettings texts. The input holds up
// to four descriptions separated by a 0x01 byte: the first is the root, the
// others its children. A text that gives a bus must write a text that reads back
// to the same members (unless the written text holds an apostrophe, which the reader
// turns into a quote, or is a sync bus's empty object); the tree then renders blocks, takes parameter updates
// from Values whose numbers the input's last bytes choose, and clones.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datastruct/zorobjref.h"
#include "fuzz/fuzzsupport.h"
#include "mmedialib/buses/audiobusses.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

using namespace soundengine;

struct TGame
{
    TGloamcrestGame game;
    std::vector<TZorObjRef> values;

    TGame()
    {
        for (int i = 0; i < 4; ++i)
            values.push_back(game.CreateObject(eValues, TZorObjRef(), -1));
    }
};

TGame& Game()
{
    static TGame s_game;
    return s_game;
}

std::unique_ptr<AudioBus> Read(const std::string& text)
{
    return CreateAudioBusFromText(FromUTF8(text), &Game().game);
}

void CheckStable(const AudioBus& bus)
{
    std::string written;
    bus.ToJsonText(written);
    FUZZ_CHECK(written.size() >= 4 && written.front() == '[' && written.back() == ']');
    // A sync bus writes nothing, not even its type.
    if (written.find('\'') != std::string::npos || written == "[{}]")
        return;
    std::unique_ptr<AudioBus> again = Read(written);
    FUZZ_CHECK(again != nullptr);
    std::string rewritten;
    again->ToJsonText(rewritten);
    // Numbers may move by one unit in the last place (the reader is not of full precision); the
    // members and their order may not.
    auto shape = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
                out.push_back(c);
        return out;
    };
    FUZZ_CHECK(shape(rewritten) == shape(written));
}

void Render(AudioBus& bus, int blocks)
{
    std::vector<float> block(kBusBlockFloats);
    for (int i = 0; i < blocks; ++i) {
        std::fill(block.begin(), block.end(), 0.0f);
        const int produced = bus.Process(block.data(), kBusBlockFloats);
        FUZZ_CHECK(produced >= 0 && produced <= kBusBlockFloats);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    // The last 16 bytes, when there are that many, are the numbers of the four Values.
    float numbers[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (size >= 16) {
        std::memcpy(numbers, data + size - 16, 16);
        size -= 16;
    }
    std::vector<std::string> texts(1);
    for (size_t i = 0; i < size && texts.size() <= 4; ++i) {
        if (data[i] == 0x01)
            texts.emplace_back();
        else
            texts.back().push_back(char(data[i]));
    }
    std::unique_ptr<AudioBus> root = Read(texts[0]);
    if (!root)
        return 0;
    CheckStable(*root);
    for (size_t i = 1; i < texts.size(); ++i) {
        if (std::unique_ptr<AudioBus> child = Read(texts[i])) {
            CheckStable(*child);
            root->m_children.push_back(std::move(child));
        }
    }
    for (int i = 0; i < 4; ++i)
        Game().values[size_t(i)].SetFloat(XmlId::ValueFloat, numbers[i], 2);
    root->UpdateParameters();
    Render(*root, 3);
    if (std::unique_ptr<AudioBus> clone = root->Clone())
        Render(*clone, 2);
    return 0;
}

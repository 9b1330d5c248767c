// The intro's main line on a headless machine: the prompt, the squares and the way out.
#include "display/tick_timer.h"
#include "intro/intro_sequence.h"
#include "platform/machine/key_codes.h"
#include "scenes/scenes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using testing_support::TestMachine;

namespace {

platform::HeadlessHost::Options withKeys(const std::string& keys) {
    auto o = TestMachine::quiet();
    o.keys = platform::parseKeyScript(keys);
    return o;
}

const char* kEndMessage =
    "\n"
    "\n"
    "Stay tuned for upcoming SKV productions !!\n"
    "\n"
    "Merry X-Mas to all scenepeople !\n";

// The end message at the top of a cleared screen, light grey on black.
void expectEndMessage(TestMachine& t) {
    EXPECT_EQ(t.screenText().substr(0, std::string(kEndMessage).size()), kEndMessage);
    EXPECT_EQ(t.machine.text.rowText(5), "");
    EXPECT_EQ(t.machine.text.attributeAt(2, 0), 0x07);
    EXPECT_FALSE(t.machine.vga.graphicsMode());
}

}  // namespace

TEST(SoundPrompt, AcceptsOnlyTheFourAnswers) {
    for (const char* answer : {"J", "N", "j", "n"}) {
        TestMachine t(withKeys(std::string("x@0,enter@0,f1@0,up@0,y@0,") + answer + "@0,n@0"));
        EXPECT_EQ(intro::soundPrompt(), answer[0]);
        EXPECT_FALSE(t.machine.keyboard.empty());  // the key after the answer is not read
    }
}

TEST(SoundPrompt, ExtendedKeysAreIgnoredWhateverTheirScanCode) {
    TestMachine t(TestMachine::quiet());
    // Alt+F3, Alt+F7, Alt+keypad minus and plus: scan codes that read as j, n, J and N.
    for (uint16_t key : {0x6A00, 0x6E00, 0x4A00, 0x4E00, 0x4E2B, 0x3100 | 'n'})
        ASSERT_TRUE(t.machine.keyboard.push(key));
    EXPECT_EQ(intro::soundPrompt(), 'n');
    EXPECT_TRUE(t.machine.keyboard.empty());
}

TEST(SoundPrompt, TextAndColours) {
    TestMachine t(withKeys("n@0"));
    t.machine.text.write("previous line\r\n", 0x07);
    intro::soundPrompt();
    auto& s = t.machine.text;
    EXPECT_EQ(s.rowText(0), "previous line");  // written at the cursor, no clearing
    EXPECT_EQ(s.rowText(1), "TarvolunE Soundoptions");
    EXPECT_EQ(s.attributeAt(1, 0), 0x74);  // red on light grey
    EXPECT_EQ(s.rowText(2), "Soundcard will be autodetected !");
    EXPECT_EQ(s.attributeAt(2, 0), 0x07);
    EXPECT_EQ(s.rowText(3), "Do you want to hear music ? (J/N)");
    EXPECT_EQ(s.cursorRow(), 3);  // no line end after the question
}

namespace {

// Standard input redirected from a file holding `input`, a few bytes at a time.
class RedirectedInput : public platform::HeadlessHost {
public:
    explicit RedirectedInput(std::string input) : HeadlessHost(TestMachine::quiet()), input_(std::move(input)) {}
    bool inputIsKeyboard() const override { return false; }
    long readInput(void* destination, size_t count, int64_t) override {
        const size_t n = std::min({count, size_t(2), input_.size() - at_});
        std::memcpy(destination, input_.data() + at_, n);
        at_ += n;
        return long(n);
    }

private:
    std::string input_;
    size_t at_ = 0;
};

}  // namespace

// Redirected standard input answers with its next character; keys on the keyboard are not read.
TEST(SoundPrompt, RedirectedInputAnswersWithItsNextCharacter) {
    const struct {
        const char* input;
        char answer;
    } cases[] = {{"j\n", 'j'}, {"J", 'J'}, {"n\n", 'n'}, {"N", 'N'}, {"", 'N'}, {"x\nj\n", 'N'}, {" j", 'N'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        RedirectedInput host(c.input);
        platform::Machine machine(host, TestMachine::defaults());
        platform::MachineScope scope(machine);
        ASSERT_TRUE(machine.keyboard.push(*platform::keyForCharacter('j')));
        EXPECT_EQ(intro::soundPrompt(), c.answer);
        EXPECT_FALSE(machine.keyboard.empty());
    }
}

TEST(SoundPrompt, WaitsForeverWithoutAnAnswer) {
    TestMachine t(withKeys("x@0"));
    EXPECT_THROW(intro::soundPrompt(), platform::HostStop);
}

namespace {

// Notes, at every displayed frame, which picture or scene is running.
class StepRecorder : public platform::HeadlessHost {
public:
    explicit StepRecorder(const std::string& keys) : HeadlessHost(withKeys(keys)) {}
    void refresh(int64_t when) override {
        HeadlessHost::refresh(when);
        int step = intro::introState().showStep;
        if (step < 0 || step >= intro::kShowSteps) return;
        if (frames[step]++ == 0) firstFrame[step] = when;
        order.push_back(step);
    }
    int frames[intro::kShowSteps] = {};
    int64_t firstFrame[intro::kShowSteps] = {};
    std::vector<int> order;
};

struct ShowRun {
    explicit ShowRun(const std::string& keys) : host(keys), machine(host, TestMachine::defaults()), scope(machine) {}
    int run() {
        try {
            intro::runIntro();
        } catch (const platform::ProgramEnd& end) {
            return end.exitCode;
        }
        return -1;
    }
    StepRecorder host;
    platform::Machine machine;
    platform::MachineScope scope;
};

void expectEndMessageOn(const platform::Machine& m) {
    std::string s;
    for (int r = 0; r < 5; ++r) s += m.text.rowText(r) + "\n";
    EXPECT_EQ(s, kEndMessage);
    EXPECT_FALSE(m.vga.graphicsMode());
}

}  // namespace

// The whole show: every picture and scene in order, each shown, the end message at the end;
// then a key in a picture and in a later scene ends the show there.
TEST(Intro, WholeShowRunsEveryStepInOrderAndAKeyEndsIt) {
    ShowRun whole("n@0");
    platform::FarPtr systemTimer = whole.machine.cpu.vector(8);
    EXPECT_EQ(whole.run(), 0);
    expectEndMessageOn(whole.machine);
    EXPECT_EQ(whole.machine.cpu.vector(8), systemTimer);
    EXPECT_EQ(whole.machine.pit.divisor(), 65536u);
    EXPECT_EQ(whole.machine.dos.exitProc, nullptr);
    EXPECT_TRUE(std::is_sorted(whole.host.order.begin(), whole.host.order.end()));
    for (int step = 0; step < intro::kShowSteps; ++step) EXPECT_GT(whole.host.frames[step], 30) << "step " << step;
    // The scenes' lengths in ticks of 1/256 s; the fractal's curtain takes about 440 ticks at
    // the display's 70 frames a second.
    const double sceneTicks[] = {
        3 * 4311,  // the three pictures' rotozooms
        3 * 2.56,  // 10 ms of white after each
        2970,  // Lissajous squares
        1800,  // Lissajous dots
        2500,  // sine fire
        9000,  // blurred swirls and squares
        2080,  // tumbling dot cube
        5500,  // shaded cube
        2940,  // Julia fractal
        2000,  // line trails
        3500,  // textured cube
        3500,  // starfield
    };
    double total = 0;
    for (double ticks : sceneTicks) total += ticks;
    EXPECT_NEAR(double(whole.machine.now()) / 1e9, total / 256, 0.6);

    // Picture 2 (index 1) and the textured cube in the unchained mode (index 11).
    for (int step : {1, 11}) {
        double at = double(whole.host.firstFrame[step]) / 1e9 + 2.0;
        ShowRun cut("n@0,space@" + std::to_string(at));
        EXPECT_EQ(cut.run(), 0);
        expectEndMessageOn(cut.machine);
        EXPECT_EQ(cut.host.order.back(), step);
        EXPECT_LT(double(cut.machine.now()) / 1e9, at + 0.05) << "step " << step;
        EXPECT_EQ(cut.machine.cpu.vector(8), systemTimer);
        EXPECT_EQ(cut.machine.pit.divisor(), 65536u);
    }
}

TEST(Intro, KeyDuringTheSceneEndsAtOnce) {
    TestMachine t(withKeys("n@0,space@3"));
    platform::FarPtr systemTimer = t.machine.cpu.vector(8);
    EXPECT_EQ(t.run([] { intro::runIntro(); }), 0);
    EXPECT_LT(t.machine.now(), int64_t(3.05e9));
    expectEndMessage(t);
    EXPECT_EQ(t.machine.cpu.vector(8), systemTimer);
    EXPECT_EQ(t.machine.pit.divisor(), 65536u);
    EXPECT_FALSE(t.machine.keyboard.empty());  // the key is left for the system
}

TEST(Intro, KeyBeforeTheFirstFrameEndsAfterIt) {
    TestMachine t(withKeys("n@0,space@0"));
    EXPECT_EQ(t.run([] { intro::runIntro(); }), 0);
    // One frame presented: ended within the first refresh period.
    EXPECT_LE(t.machine.now(), platform::kNanosPerSecond / 70 + 1'000'000);
    expectEndMessage(t);
}

TEST(Intro, EndMessageOnAQuitRequest) {
    TestMachine t(withKeys("n@0"));
    int code = t.run([&] {
        t.machine.requestQuit(0);  // the window closed
        intro::runIntro();
    });
    EXPECT_EQ(code, 0);
    expectEndMessage(t);
}

TEST(Intro, EndMessageOnASignal) {
    TestMachine t(withKeys("n@0"));
    int code = t.run([&] {
        platform::requestQuitFromSignal(128 + 15);
        intro::runIntro();
    });
    EXPECT_EQ(code, 143);
    expectEndMessage(t);
}

namespace {

// Records the scene tick count at every refresh.
class TickRecorder : public platform::HeadlessHost {
public:
    TickRecorder() : HeadlessHost(TestMachine::quiet()) {}
    void refresh(int64_t when) override {
        HeadlessHost::refresh(when);
        ticks.push_back(display::tickCounter().sceneTicks.load());
    }
    std::vector<int32_t> ticks;
};

}  // namespace

TEST(LissajousSquares, StretchesChangeAtTheirThresholds) {
    TickRecorder host;
    platform::Machine machine(host, TestMachine::defaults());
    platform::MachineScope scope(machine);
    scenes::lissajousSquares();
    // Each restart of the clock shows as a drop of the count; the count before it is the
    // first frame's above the threshold.
    const int32_t thresholds[] = {450, 360, 360, 360, 460, 220, 190, 190, 190};
    std::vector<int32_t> before;
    for (size_t i = 1; i < host.ticks.size(); ++i)
        if (host.ticks[i] < host.ticks[i - 1]) before.push_back(host.ticks[i - 1]);
    ASSERT_EQ(before.size(), 9u);
    for (int p = 0; p < 9; ++p) {
        EXPECT_GT(before[p], thresholds[p]) << "stretch " << p;
        EXPECT_LE(before[p], thresholds[p] + 4) << "stretch " << p;
    }
    EXPECT_GE(host.ticks.back(), 190);
    EXPECT_LE(host.ticks.back(), 194);
    EXPECT_FALSE(display::tickTimer().running());
}

// The battle's start countdown: the game server's countdown message sets it, a 1 s timer steps it,
// and every frame tells the screen whether the count panel shows and which digit pictures it
// holds. A count of N shows N, N-1, ..., 0, one a second, in white above the red threshold and in
// red at and below it; the panel goes one step after 0. Engine thread only.
#pragma once
#include <functional>
#include <string>

namespace arena {

class BattleCountdown {
public:
    // Where the countdown's trace goes (one line a message); standard error by default.
    using Log = std::function<void(const std::string&)>;
    explicit BattleCountdown(Log log = nullptr);

    // The game server's countdown message. A second one while a count runs keeps the count and
    // changes only the threshold and the pictures until the next step.
    void OnMessage(int start, int count, int redAt);

    enum class FrameAction {
        None,  // leave panel and timer as they are
        Run,   // show the count panel and run the 1 s timer
        End,   // stop the timer and hide the panel (the count has run out)
    };
    // Once a frame, before the pictures are drawn.
    FrameAction OnFrame();
    // The 1 s timer's step.
    void Step();

    int count() const { return m_countdown; }
    int redAt() const { return m_redAt; }
    // File names of the two digit pictures; empty once the count has run out.
    const std::string& tensPicture() const { return m_tens; }
    const std::string& unitsPicture() const { return m_units; }

    // "general/img/number<d>white.png" or "general/img/number<d>red.png".
    static std::string DigitPicture(int digit, bool red);

private:
    void SetPictures(int value, bool red);

    Log m_log;
    int m_countdown = 0;  // seconds still to count; negative: run out
    int m_redAt = 0;      // at and below this count the digits are red
    std::string m_tens, m_units;
};

}  // namespace arena

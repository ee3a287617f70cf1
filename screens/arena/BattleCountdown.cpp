/*
 * Keeps a countdown whose sign is its state: above zero it runs, at zero it is idle or showing its
 * last digit, and below zero it has run out until OnFrame reports End once and resets it.
 */
#include "BattleCountdown.h"

#include <cstdio>

namespace arena {

BattleCountdown::BattleCountdown(Log log) : m_log(std::move(log)) {
    if (!m_log) m_log = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
}

std::string BattleCountdown::DigitPicture(int digit, bool red) {
    return "general/img/number" + std::to_string(digit) + (red ? "red" : "white") + ".png";
}

void BattleCountdown::SetPictures(int value, bool red) {
    // The hundreds are dropped: 12 gives 1 and 2, 107 gives 0 and 7.
    m_tens = DigitPicture(value % 100 / 10, red);
    m_units = DigitPicture(value % 10, red);
}

void BattleCountdown::OnMessage(int start, int count, int redAt) {
    char line[64];
    if (start && count > 0) {
        std::snprintf(line, sizeof line, "shoud start. count : %d.\n", count);
        m_log(line);
        if (m_countdown <= 0) m_countdown = count;
        m_redAt = redAt;
        // The colour follows the kept count: with 5 left, a message of 9 with threshold 6 draws a
        // red 9.
        SetPictures(count, !(redAt < m_countdown));
    } else {
        std::snprintf(line, sizeof line, "shoud not start. count : %d.\n", count);
        m_log(line);
        m_countdown = 0;
        m_redAt = 0;
        m_tens.clear();
        m_units.clear();
    }
}

BattleCountdown::FrameAction BattleCountdown::OnFrame() {
    if (m_countdown > 0) return FrameAction::Run;
    if (m_countdown < 0) {
        m_countdown = 0;
        return FrameAction::End;
    }
    return FrameAction::None;
}

void BattleCountdown::Step() {
    // Zero is stepped too: 1 becomes 0 and is drawn, then -1 makes the next OnFrame return End.
    if (m_countdown >= 0) {
        --m_countdown;
    } else {
        m_countdown = -1;
        m_redAt = 0;
    }
    if (m_countdown < 0) {
        m_tens.clear();
        m_units.clear();
        return;
    }
    SetPictures(m_countdown, m_redAt >= 0 && m_countdown <= m_redAt);
}

}  // namespace arena

#pragma once

// The operator's Hold: while held the head is sent no commands (it stops scanning) and
// playback does not step. The operator sets it and a full connect releases it; the live link,
// which acts on a change, and the survey controller both read this one copy. Used on the
// user-interface thread only.
class SonarHold {
public:
    bool held() const { return m_held; }
    void set(bool held) { m_held = held; }

private:
    bool m_held = false;
};

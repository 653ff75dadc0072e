#pragma once

namespace norvale {

// What a read that answers "none" when it fails tells a caller that must not take a failure for
// an answer: `undecided` is set when some part of the answer could not be found out (the cloud
// out of reach, a time-out, a refusal, a record of the wrong shape), so the "none" is not a
// definite "there is none".
struct ReadReport {
    bool undecided = false;
};

inline void markUndecided(ReadReport *report)
{
    if (report)
        report->undecided = true;
}

} // namespace norvale

// User interaction without a screen: boxes go to stderr and are answered by
// a policy; a progress bar that only counts.
#pragma once

#include <functional>
#include <iosfwd>

#include "core/ui/message_service.h"

namespace orvo::ui {

class ConsoleMessageService : public MessageService {
public:
    // Chooses the answer from the box's style; the default takes the first
    // button of the set.
    using Policy = std::function<Answer(int style)>;

    explicit ConsoleMessageService(Policy policy = defaultAnswer);
    // Writes "title" and the text to stderr and answers by the policy.
    Answer show(const std::string& text, const std::string& title, int style) override;

private:
    Policy policy_;
};

class CountingProgressBar : public ProgressBar {
public:
    int value() const override { return value_; }
    int maximum() const override { return maximum_; }
    void setValue(int value) override { value_ = value; }
    void setMaximum(int maximum) override { maximum_ = maximum; }

private:
    int value_ = 0;
    int maximum_ = 0;
};

}  // namespace orvo::ui

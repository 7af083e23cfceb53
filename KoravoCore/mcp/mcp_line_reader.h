#pragma once
// Splits koravo-mcp's standard input into lines, never holding more than 1 MiB of one line:
// an oversize line is reported once and its rest skipped up to the next newline.

#include <functional>
#include <string>
#include <string_view>

namespace koravo::mcp {

class McpLineReader {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    using OversizeHandler = std::function<void()>;

    McpLineReader(LineHandler onLine, OversizeHandler onOversize);

    // Feeds the next bytes read; calls the handlers for every line they complete.
    void feed(std::string_view bytes);

private:
    LineHandler onLine_;
    OversizeHandler onOversize_;
    std::string pendingLine_;
    bool discardingLine_ = false;
};

}  // namespace koravo::mcp

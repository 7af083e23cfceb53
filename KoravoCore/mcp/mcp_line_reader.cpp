/*
 * Cuts a byte stream into lines and hands each to a callback, or reports it once when it is too
 * long. A line may span several feeds, so its start is kept between calls.
 */
#include "KoravoCore/mcp/mcp_line_reader.h"

#include "KoravoCore/mcp/dictionary_socket.h"

namespace koravo::mcp {

McpLineReader::McpLineReader(LineHandler onLine, OversizeHandler onOversize)
    : onLine_(std::move(onLine)), onOversize_(std::move(onOversize)) {}

void McpLineReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        const std::string_view segment = bytes.substr(0, newline);
        if (!discardingLine_) {
            // Cannot wrap, since pendingLine_ never grows past the limit.
            const std::size_t room = DictionarySocket::kMaxMessageBytes - pendingLine_.size();
            if (segment.size() > room) {
                pendingLine_.clear();
                // Skips the rest of this line, across feeds if need be, until its newline.
                discardingLine_ = true;
                onOversize_();
            } else {
                pendingLine_.append(segment);
            }
        }
        if (newline == std::string_view::npos) {
            return;
        }
        if (!discardingLine_) {
            onLine_(pendingLine_);
        }
        pendingLine_.clear();
        discardingLine_ = false;
        bytes.remove_prefix(newline + 1);
    }
}

}  // namespace koravo::mcp

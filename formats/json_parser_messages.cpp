/*
 * Parser message bookkeeping: Message counts every problem and appends its text unless Muted,
 * which stops the errors text once it reaches kMessagesCap and adds one closing note. Position
 * turns byte offsets into 1-based UTF-16 positions, carrying the count on from the last offset
 * asked. ReleaseRoom empties this thread's pending stacks after a parse.
 */
#include <string>

#include "formats/json_parser.h"
#include "formats/thread_scratch.h"
#include "formats/utf8.h"

namespace orvana::json_parser {

bool Parser::Muted() {
  // The flag makes the note appear once; every later message is dropped.
  if (!messages_capped_ && errors_.size() >= kMessagesCap) {
    messages_capped_ = true;
    errors_ += "Further parser messages left out\r\n";
  }
  return messages_capped_;
}

PendingRoom& ThisThreadsRoom() { return ThreadScratch<PendingRoom>(); }

void Parser::ReleaseRoom() {
  // Whatever a failure left behind goes; room beyond a usual answer is given back.
  pending_entries_.clear();
  pending_items_.clear();
  // Capacity up to kKeptRoom stays for the thread's next parse.
  if (pending_entries_.capacity() > kKeptRoom) pending_entries_.shrink_to_fit();
  if (pending_items_.capacity() > kKeptRoom) pending_items_.shrink_to_fit();
}

void Parser::Message(std::string text) {
  ++problems_;
  if (Muted()) return;
  errors_ += text;
  errors_ += "\r\n";
}

std::string Parser::Position(std::size_t at) {
  // An earlier offset than the last counted one restarts counting from the text's start.
  if (at < counted_bytes_) {
    counted_bytes_ = 0;
    counted_units_ = 0;
  }
  counted_units_ += utf8::CountUnits(s_, counted_bytes_, at);
  counted_bytes_ = at;
  return std::to_string(counted_units_ + 1);
}

const std::string& Parser::Tail() {
  if (!have_tail_) {
    tail_ = utf8::LastUnits(s_, kExcerptUnits);
    have_tail_ = true;
  }
  return tail_;
}

std::string Parser::Excerpt() { return utf8::TakeUnits(s_, i_, kExcerptUnits); }

}  // namespace orvana::json_parser

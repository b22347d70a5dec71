/*
 * Tests of StringBuilder, whose capacity grows in whole chunks of ChunkSize characters (8192 by
 * default) and whose lengths and positions count 16-bit characters. Insert and Remove take
 * zero-based offsets, while Find returns one-based positions and 0 for no match. A bad argument
 * throws StringBuilderError with a number: 9 for an offset or count out of range, and 5 for a
 * chunk size of zero. ErrorNumberOf turns such a throw into its number.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/string_builder.h"

namespace orvana {
namespace {

// Returns 0 when the action throws nothing, so any expected 9 or 5 then fails; other exception
// types pass through uncaught.
int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const StringBuilderError& e) {
    return e.number();
  }
  return 0;
}

TEST(StringBuilder, StartsEmpty) {
  StringBuilder b;
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Capacity(), 0);
  EXPECT_EQ(b.ChunkSize(), 8192);
  EXPECT_EQ(b.toString(), "");
}

TEST(StringBuilder, GrowsByWholeChunks) {
  StringBuilder b;
  b.Append("a");
  EXPECT_EQ(b.Length(), 1);
  EXPECT_EQ(b.Capacity(), 8192);
  b.Append(std::string(8191, 'b'));
  EXPECT_EQ(b.Capacity(), 8192);
  b.Append("c");
  // 8193 characters need two chunks, giving 16384.
  EXPECT_EQ(b.Capacity(), 16384);
  b.Append(std::string(20000, 'd'));
  // 28193 characters round up to four chunks: 4 × 8192 = 32768.
  EXPECT_EQ(b.Capacity(), 8192 * 4);
  EXPECT_EQ(b.Length(), 28193);
  EXPECT_EQ(b.toString(), "a" + std::string(8191, 'b') + "c" + std::string(20000, 'd'));
}

TEST(StringBuilder, AppendVariants) {
  StringBuilder b;
  b.Append("");
  // An empty append leaves the capacity at 0.
  EXPECT_EQ(b.Capacity(), 0);
  b.AppendNL("x");
  b.AppendByVal("y");
  // AppendNL puts CR LF after its text.
  EXPECT_EQ(b.toString(), "x\r\ny");
  EXPECT_EQ(b.Length(), 4);
}

TEST(StringBuilder, AppendOfItsOwnContent) {
  StringBuilder b;
  b.ChunkSize(4);
  b.Append("abcd");
  const std::string before = b.toString();
  b.TheString("abcd");
  EXPECT_EQ(before, "abcd");
  // The appended view points into the builder's own content, and with chunks of 4 the append must
  // grow the buffer; the result must still be the text doubled.
  b.Append(std::string_view(b.toString()));
  EXPECT_EQ(b.toString(), "abcdabcd");
}

TEST(StringBuilder, TheStringReplacesWithoutShrinking) {
  StringBuilder b;
  b.Append(std::string(10000, 'x'));
  b.TheString("abc");
  EXPECT_EQ(b.toString(), "abc");
  // Text that fits keeps the two chunks the 10000 characters took, but an empty text drops the
  // capacity to 0.
  EXPECT_EQ(b.Capacity(), 16384);
  b.TheString("");
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Capacity(), 0);
}

TEST(StringBuilder, InsertAndItsBounds) {
  StringBuilder b;
  b.Insert(0, "lo");
  EXPECT_EQ(b.toString(), "lo");
  b.Insert(0, "he");
  // Offset 4 equals Length() of "helo", so the insert appends; InsertByVal at 2 then gives
  // "hello!".
  b.Insert(4, "!");
  b.InsertByVal(2, "l");
  EXPECT_EQ(b.toString(), "hello!");
  StringBuilder empty;
  // An offset beyond Length(), or a negative one, throws 9 and leaves the content unchanged.
  EXPECT_EQ(ErrorNumberOf([&] { empty.Insert(1, "x"); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { b.Insert(7, "x"); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { b.Insert(-1, "x"); }), 9);
  EXPECT_EQ(b.toString(), "hello!");
}

TEST(StringBuilder, RemoveAndItsBounds) {
  StringBuilder b;
  b.Append("hello world");
  b.Remove(5, 6);
  EXPECT_EQ(b.toString(), "hello");
  // On "hello", a start of 6 is past the end, 3 + 3 runs past it, and a negative count fails; each
  // throws 9.
  EXPECT_EQ(ErrorNumberOf([&] { b.Remove(6, 0); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { b.Remove(3, 3); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { b.Remove(0, -1); }), 9);
  EXPECT_EQ(b.toString(), "hello");
  b.Remove(0, b.Length());
  EXPECT_EQ(b.toString(), "");
  // Removing everything keeps the chunk, unlike TheString("").
  EXPECT_EQ(b.Capacity(), 8192);
}

TEST(StringBuilder, Find) {
  StringBuilder b;
  b.Append("abcABCabc");
  // Positions count from 1: the first "abc" is at 1, and from position 2 the next one is at 7.
  EXPECT_EQ(b.Find("abc"), 1);
  EXPECT_EQ(b.Find("abc", 2), 7);
  EXPECT_EQ(b.Find("ABC", 0), 4);
  // A third argument of 1 compares without case, so "bca" matches "bcA" at position 2.
  EXPECT_EQ(b.Find("bca", 1, 1), 2);
  EXPECT_EQ(b.Find("xyz"), 0);
  // From position 8 only "bc" is left, so "abc" is not found.
  EXPECT_EQ(b.Find("abc", 8), 0);
  EXPECT_EQ(b.Find(" "), 0) << "the spare room is no content";
}

TEST(StringBuilder, HeapMinimizeGivesBackWholeChunks) {
  StringBuilder b;
  b.Append(std::string(20000, 'x'));
  // 20000 characters take three chunks: 24576.
  EXPECT_EQ(b.Capacity(), 24576);
  b.Remove(10, 19990);
  b.HeapMinimize();
  // Ten characters remain, so HeapMinimize keeps one chunk and gives the others back.
  EXPECT_EQ(b.Capacity(), 8192);
  EXPECT_EQ(b.toString(), std::string(10, 'x'));
}

TEST(StringBuilder, ClearKeepsTheChunkSize) {
  StringBuilder b;
  b.ChunkSize(100);
  b.Append("abc");
  EXPECT_EQ(b.Capacity(), 100);
  b.Clear();
  EXPECT_EQ(b.Capacity(), 0);
  EXPECT_EQ(b.ChunkSize(), 100);
  EXPECT_EQ(ErrorNumberOf([&] { b.ChunkSize(0); }), 5);
}

// Lengths and positions count 16-bit characters, not UTF-8 bytes.
TEST(StringBuilder, CountsAndCutsSixteenBitCharacters) {
  StringBuilder b;
  b.Append("ä");
  // "ä" is two UTF-8 bytes but one 16-bit character.
  EXPECT_EQ(b.Length(), 1);
  b.Append("Grüße");
  EXPECT_EQ(b.Length(), 6);
  // ä, G, r, ü, ß: the ß is the fifth character.
  EXPECT_EQ(b.Find("ß"), 5);
  EXPECT_EQ(b.Find("GRÜ", 1, 1), 0) << "only ASCII letters compare without case";
  EXPECT_EQ(b.Find("gr", 1, 1), 2);
  b.Insert(4, "x");
  // Offset 4 falls after "ü", so "x" goes before "ß".
  EXPECT_EQ(b.toString(), "äGrüxße");
  b.Remove(0, 2);
  EXPECT_EQ(b.toString(), "rüxße");
  // "rüxße" has five characters, so removing two from offset 4 runs past the end.
  EXPECT_EQ(ErrorNumberOf([&] { b.Remove(4, 2); }), 9);
  EXPECT_EQ(b.Length(), 5);

  StringBuilder chunks;
  chunks.ChunkSize(4);
  chunks.Append("äöüß");
  EXPECT_EQ(chunks.Capacity(), 4) << "four umlauts fill four characters, not eight bytes";
}

TEST(StringBuilder, CharacterBeyondSixteenBitsCountsTwiceAndSplitsIntoItsHalves) {
  StringBuilder b;
  b.Append("a\xF0\x9D\x84\x9E");  // U+1D11E
  // U+1D11E takes two 16-bit characters, so the length is 3.
  EXPECT_EQ(b.Length(), 3);
  EXPECT_EQ(b.toString(), "a\xF0\x9D\x84\x9E") << "the halves join again";
  // Removing position 2 drops the low half and leaves the high half alone.
  b.Remove(2, 1);
  EXPECT_EQ(b.toString(), "a\xED\xA0\xB4") << "a lone high surrogate in its three-byte form";
  b.Append("\xED\xB4\x9E");
  // Appending the low half in its three-byte form joins the pair again.
  EXPECT_EQ(b.toString(), "a\xF0\x9D\x84\x9E");
}

}  // namespace
}  // namespace orvana

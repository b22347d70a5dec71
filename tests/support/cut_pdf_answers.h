#pragma once
// Answers to a PDF request that end before the PDF does, each as the bytes a
// server puts on the wire, for CannedHttpServer; and the whole answer that a
// healthy server sends next. Shared by the Linux and the Windows tests.
#include <string>
#include <vector>

namespace orvana::test {

// 602 bytes: a PDF's header, its body, and its end marker last.
inline std::string WholeTestPdf() {
  const std::string head = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const std::string end = "\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  return head + std::string(602 - head.size() - end.size(), 'x') + end;
}

inline std::string PdfAnswerHead(const std::string& framing) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n" + framing + "Connection: close\r\n\r\n";
}

inline std::string WholePdfAnswer() {
  return PdfAnswerHead("Content-Length: 602\r\n") + WholeTestPdf();
}

struct CutPdfAnswer {
  const char* what;
  std::string bytes;
  // The refusal's line when the program judges the body itself.
  const char* ownLine;
  // The HTTP framing itself is broken, so a transport may refuse first
  // (libcurl holds a server to its announced length and to chunked framing).
  bool framingBroken;
};

inline std::vector<CutPdfAnswer> CutPdfAnswers() {
  const std::string half = WholeTestPdf().substr(0, 301);
  return {
      {"601 of 602 announced bytes", PdfAnswerHead("Content-Length: 602\r\n") + WholeTestPdf().substr(0, 601),
       "Failure in GetPDF, the PDF is not whole: received 601 bytes, announced 602: 4711.pdf", true},
      {"half of the announced length", PdfAnswerHead("Content-Length: 602\r\n") + half,
       "Failure in GetPDF, the PDF is not whole: received 301 bytes, announced 602, no %%EOF in its last "
       "kilobyte: 4711.pdf", true},
      {"an HTTP/1.0 body ended by the connection",
       "HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\n\r\n" + half,
       "Failure in GetPDF, the PDF is not whole: received 301 bytes, announced none, no %%EOF in its last "
       "kilobyte: 4711.pdf", false},
      {"a chunked body cut before its end",
       PdfAnswerHead("Transfer-Encoding: chunked\r\n") + "12d\r\n" + half + "\r\n",
       "Failure in GetPDF, the PDF is not whole: received 301 bytes, announced none, no %%EOF in its last "
       "kilobyte: 4711.pdf", true},
      {"the announced length, but no end marker", PdfAnswerHead("Content-Length: 301\r\n") + half,
       "Failure in GetPDF, the PDF is not whole: received 301 bytes, announced 301, no %%EOF in its last "
       "kilobyte: 4711.pdf", false},
  };
}

}  // namespace orvana::test

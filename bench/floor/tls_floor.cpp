// The floor for the program's idle memory: a bare Qt window with a tray icon
// that has made one HTTPS request with libcurl (so Qt, the platform plugin,
// libcurl and the TLS library are all loaded and initialised), then idles.
//
//   tls_floor URL [idle-seconds]   (trusts ORVANA_CA_FILE when set)
// Prints "status=<HTTP status>" after the request; the measuring side reads
// the process's resident memory while it idles.
#include <curl/curl.h>

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

long FetchOnce(const char* url) {
  curl_global_init(CURL_GLOBAL_ALL);
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  if (const char* ca = std::getenv("ORVANA_CA_FILE"); ca && *ca) curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  long status = 0;
  if (curl_easy_perform(e) == CURLE_OK) curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(e);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tls_floor URL [idle-seconds]\n");
    return 2;
  }
  QMainWindow window;
  window.resize(800, 600);
  window.show();
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::darkGreen);
  QSystemTrayIcon tray{QIcon(pixmap)};
  tray.show();
  std::printf("status=%ld\n", FetchOnce(argv[1]));
  std::fflush(stdout);
  const int idle = argc > 2 ? std::atoi(argv[2]) : 30;
  QTimer::singleShot(idle * 1000, &app, &QApplication::quit);
  return app.exec();
}

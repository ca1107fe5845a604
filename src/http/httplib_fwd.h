// The HTTP server library's types that headers name only by reference, so
// that the files including those headers need not compile the library's
// header (over 40,000 lines). A file that uses them includes <httplib.h>.
#pragma once

namespace httplib {
struct Request;
struct Response;
class ContentReader;
class DataSink;
class Server;
class Stream;
}  // namespace httplib

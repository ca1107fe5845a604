// The minimal Node.js `http` server that bench/api_latency.sh sets beside the
// station: GET /api?addNum=N answers {"message":COUNTER} as the station's
// test route does, with the same content type.
//   node api_node.mjs PORT
import http from "node:http";

let counter = 0;
const port = Number(process.argv[2]);
http
  .createServer((req, res) => {
    const add = Number(new URL(req.url, "http://x").searchParams.get("addNum"));
    counter += Number.isInteger(add) ? add : 0;
    const body = JSON.stringify({ message: counter });
    res.writeHead(200, {
      "Content-Type": "application/json; charset=utf-8",
      "Content-Length": Buffer.byteLength(body),
    });
    res.end(body);
  })
  .listen(port, "127.0.0.1");

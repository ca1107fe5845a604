#!/bin/sh
# Tessaform ticket printer for Linux: prints the pick-up ticket image given
# as the one argument on the default printer through CUPS (lp).
#
# Exit status: 0 printed (queued); 2 wrong arguments; 3 no such image;
# 4 CUPS "lp" is not installed; 5 no default printer is set; any other: the
# status of lp. Each failure also says why on standard error.
set -u

if [ "$#" -ne 1 ]; then
  echo "printticket: usage: printticket.sh TICKET_IMAGE" >&2
  exit 2
fi
image=$1
if [ ! -f "$image" ] || [ ! -r "$image" ]; then
  echo "printticket: no readable ticket image at $image" >&2
  exit 3
fi
if ! command -v lp >/dev/null 2>&1; then
  echo "printticket: CUPS lp not found; install cups-client and set up a printer" >&2
  exit 4
fi
if command -v lpstat >/dev/null 2>&1 && [ -z "${PRINTER:-}" ] && [ -z "${LPDEST:-}" ]; then
  if ! lpstat -d 2>/dev/null | grep -q 'system default destination:'; then
    echo "printticket: no default printer; set one with lpoptions -d NAME" >&2
    exit 5
  fi
fi
# "--" ends the options: an image path never reads as one.
exec lp -s -t "Tessaform ticket" -- "$image"

# Writes the front-end's build information file: key=value lines.
string(TIMESTAMP BUILD_DATE "%Y-%m-%d %H:%M:%S")
file(WRITE ${OUT} "version=${VERSION}\ndate=${BUILD_DATE}\n")

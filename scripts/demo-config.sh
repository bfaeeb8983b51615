#!/bin/sh
# Writes a stand-in device configuration with a small demonstration catalogue and covers
# drawn by ImageMagick: $1 is the output file.
set -e
out="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cover() { # name colour title
  convert -size 332x491 gradient:"$2"-black -gravity center -fill white -pointsize 28 \
    -annotate 0 "$3" "$work/$1"
}
cover matrix.jpg '#2E7D32' 'The Matrix'
cover matador.jpg '#B71C1C' 'Matador'
cover heat.jpg '#1565C0' 'Heat'
cover Generic.jpg '#555555' 'ULVO'
cover abbey.jpg '#F9A825' 'Abbey Road'
/usr/bin/python3 - "$work" "$out" <<'PY'
import base64, json, os, sys
work, out = sys.argv[1], sys.argv[2]
def b64(name):
    with open(os.path.join(work, name), "rb") as f:
        return {"b64": base64.b64encode(f.read()).decode()}
def entry(i, title, cover, mt, director, year, genre, plot, cast):
    return {"id": str(i), "film_name": title, "position": cover, "director": director, "year": year,
            "genre": genre, "duration": "120", "plot": plot, "cast": cast, "iso": title + ".iso",
            "path": "/media/" + str(i), "media_type": mt}
catalogue = [
    entry(1, "The Matrix", "matrix.jpg", 1, "Lana Wachowski", 1999, "Fantascienza",
          "Un hacker scopre la verità sulla sua realtà.", "Keanu Reeves, Laurence Fishburne"),
    entry(2, "Matador", "matador.jpg", 2, "Pedro Almodóvar", 1986, "Drammatico", "Passione e morte.", "Antonio Banderas"),
    entry(3, "Heat", "heat.jpg", 3, "Michael Mann", 1995, "Poliziesco", "Un ladro e un poliziotto.", "Al Pacino, Robert De Niro"),
    entry(4, "Senza copertina", "Generic.jpg", 1, "", "", "", "", ""),
    entry(5, "Abbey Road", "abbey.jpg", 4, "The Beatles", 1969, "Rock", "Album", ""),
]
device = {"ip": "127.0.0.1", "id": "A7", "name": "Sala", "version": "3",
          "catalogue": json.dumps(catalogue, ensure_ascii=False),
          "covers": {n: b64(n) for n in ["matrix.jpg", "matador.jpg", "heat.jpg", "Generic.jpg", "abbey.jpg"]}}
with open(out, "w") as f:
    json.dump({"generation": 1, "devices": [device]}, f)
PY

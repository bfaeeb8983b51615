#!/bin/sh
# Prepares the demonstration in the folder $1, emptied first:
#   device.json     the stand-in device: a small catalogue with covers drawn by ImageMagick; it
#                   grants room to uploads (FTP account in ftp/), builds the CUE sheet of an
#                   uploaded folder and answers the announcements
#   ftp/            the device's FTP home: what an upload stores lands here
#   web/            the stand-in image-search host: its own certificate authority (ca.pem), a
#                   server certificate for 127.0.0.1 signed by it, a result page with ten
#                   poster addresses on http://127.0.0.1:8080 and the posters (config.json)
#   demo.env        the environment the client runs with: ULVO_IMAGE_SEARCH_HOST and
#                   ULVO_EXTRA_CA_FILE
#   samples/        files to upload: a video file and an audio folder of three tracks
# scripts/demo-standins.sh runs the stand-ins on this folder.
set -e
out="$1"
[ -n "$out" ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
# Emptied only when it is new, empty, or an earlier demonstration's.
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -f "$out/device.json" ]; then
  echo "$0: $out holds other files; not emptying it" >&2
  exit 2
fi
rm -rf "$out"
mkdir -p "$out/ftp" "$out/web" "$out/samples"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cover() { # file colour title [size]
  convert -size "${4:-332x491}" gradient:"$2"-black -gravity center -fill white -pointsize 28 \
    -annotate 0 "$3" "$1"
}
cover "$work/matrix.jpg" '#2E7D32' 'The Matrix'
cover "$work/matador.jpg" '#B71C1C' 'Matador'
cover "$work/heat.jpg" '#1565C0' 'Heat'
cover "$work/Generic.jpg" '#555555' 'ULVO'
cover "$work/abbey.jpg" '#F9A825' 'Abbey Road'
n=0
for colour in '#6A1B9A' '#00838F' '#EF6C00' '#2E7D32' '#AD1457' '#4527A0' '#558B2F' '#C62828' '#283593' '#00695C'; do
  n=$((n + 1))
  cover "$work/poster$n.jpg" "$colour" "Locandina $n" 300x444
done

# The search host's own certificate authority and its certificate for 127.0.0.1.
(
  cd "$out/web"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n' \
    > server.ext
  key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
  openssl req -x509 $key -keyout ca.key -out ca.pem -days 30 -subj "/CN=Ulvo demonstration search CA" 2>/dev/null
  openssl req $key -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 30 \
    -extfile server.ext 2>/dev/null
  rm -f server.csr server.ext ca.srl
)

printf "ULVO_IMAGE_SEARCH_HOST=127.0.0.1:8443\nULVO_EXTRA_CA_FILE='%s/web/ca.pem'\n" "$out" > "$out/demo.env"

/usr/bin/python3 - "$work" "$out" <<'PY'
import base64, json, math, os, struct, sys, wave
work, out = sys.argv[1], sys.argv[2]
def raw(name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()
def b64(name):
    return {"b64": base64.b64encode(raw(name)).decode()}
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
          "covers": {n: b64(n) for n in ["matrix.jpg", "matador.jpg", "heat.jpg", "Generic.jpg", "abbey.jpg"]},
          # Room for every upload, in this device-side folder; the stores go to ftp/.
          "roomReply": "OK_FTP;D:\\Ulvo\\Upload",
          "ftpHome": os.path.join(out, "ftp"),
          "cueBuild": "/media/Upload"}
with open(os.path.join(out, "device.json"), "w") as f:
    json.dump({"generation": 1, "devices": [device]}, f)

# The search page: each address after the key "ou":" as a result page holds it.
posters = ["http://127.0.0.1:8080/locandine/%d.jpg" % n for n in range(1, 11)]
page = "<!doctype html><html><head><title>Immagini</title></head><body>\n"
for n, address in enumerate(posters, 1):
    page += ('<div class="rg_meta">{"id":"img%d","isu":"esempio.ulvo","ou":"%s","ow":300,"oh":444}</div>\n'
             % (n, address))
page += "</body></html>\n"
def route(body, content_type):
    return {"status": 200, "body": base64.b64encode(body).decode(), "headers": [["Content-Type", content_type]]}
web = {"search": route(page.encode(), "text/html; charset=UTF-8"), "searchByQuery": {},
       "pictures": {"/locandine/%d.jpg" % n: route(raw("poster%d.jpg" % n), "image/jpeg") for n in range(1, 11)}}
with open(os.path.join(out, "web", "config.json"), "w") as f:
    json.dump(web, f)

# Something to upload: a video file of 3 MB and an audio folder of three short tones.
samples = os.path.join(out, "samples")
with open(os.path.join(samples, "Film di prova.avi"), "wb") as f:
    f.write(bytes(range(256)) * (3 * 1024 * 1024 // 256))
album = os.path.join(samples, "Album di prova")
os.makedirs(album)
for number, (title, pitch) in enumerate([("Primo", 440), ("Secondo", 554), ("Terzo", 659)], 1):
    with wave.open(os.path.join(album, "%02d %s.wav" % (number, title)), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * pitch * i / 22050)))
                               for i in range(22050)))
PY

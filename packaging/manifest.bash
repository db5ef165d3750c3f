# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The release's manifest, the tables packaging/*.tsv, read by their columns' names: each is tab-separated, and its
# first line but comments names its columns. Sourced by the scripts that make and check the release.
manifest_folder=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)

# manifest TABLE [COLUMN=VALUE] COLUMN...: the named cells of each row of
# TABLE (where COLUMN holds VALUE), tab-separated, in the order asked.
manifest() {
    awk -F '\t' -v OFS='\t' -v table="packaging/$1.tsv" -v asked="${*:2}" '
        /^#/ { next }
        !named++ { for (i = 1; i <= NF; i++) at[$i] = i
            for (n = split(asked, words, " "); n; n--) {
                name = words[n]; sub(/=.*/, "", name)
                if (!(name in at)) { print "manifest: " table " has no column " name > "/dev/stderr"; exit 1 }
                if (words[n] ~ /=/) { key = at[name]; value = substr(words[n], length(name) + 2) }
                else shown = at[name] (shown == "" ? "" : " " shown) }
            cells = split(shown, cell, " "); next }
        !key || $key == value { for (i = 1; i <= cells; i++) printf "%s%s", $cell[i], i < cells ? OFS : ORS }
        ' "$manifest_folder/$1.tsv"
}

# artifact KIND [TARGET]: KIND's file name, of $version, $upstream and the Debian architecture TARGET.
artifact() {
    local name
    name=$(manifest artifacts kind="$1" name)
    [ -n "$name" ] || { echo "manifest: packaging/artifacts.tsv has no kind $1" >&2; return 1; }
    name=${name//\{version\}/$version}
    name=${name//\{upstream\}/$upstream}
    while [[ $name =~ \{([a-z]+)\} ]]; do
        name=${name//"${BASH_REMATCH[0]}"/$(manifest targets debian="${2?}" "${BASH_REMATCH[1]}")}
    done
    echo "$name"
}

# packed TAR-OPTION...: tar's archive on standard output, of the same bytes wherever it is made: names in order,
# owned by root, folders and executables 0755 and files 0644, all of the time SOURCE_DATE_EPOCH.
packed() {
    tar --create --file=- --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
        --mtime="@$SOURCE_DATE_EPOCH" "$@"
}

# rpm_package TREE FOLDER ARCHITECTURE OUT [DEB]: into OUT, by TREE's vecsum.spec, the source RPM of FOLDER's source
# tarball where ARCHITECTURE is src, else vecsum-static's of a tarball's FOLDER, of the musl and gcc (libgcc) of DEB's
# Static-Built-Using; vecsum.spec after what a source RPM's rebuild lacks: TREE's version, licence and debian/'s texts.
rpm_package() {
    local top topdir build=(-bb --nodeps --with static --target "$3") package=vecsum-static kind=tarball bundled=()
    top=$(mktemp -d -p "${work:?}") && topdir=$top
    # A source RPM names its build's folders (here $top's ./BUILD and so on, of no machine's) and its files' owner.
    [ "$3" != src ] || { build=(-bs --define "_srcdefattr (-,root,root)") topdir=. package=vecsum kind=srpm &&
        install -D -m 644 -t "$top/SOURCES" -- "$2/$(artifact source)"; }
    [ "$3" = src ] || mapfile -t bundled < <(dpkg-deb --field "$5" Static-Built-Using | awk -v RS=', ' '
        { sub(/^gcc-[0-9]+$/, "libgcc", $1); sub(/-[^-]*\)$/, "", $3) } /^(musl|libgcc) / { print "--define=" $1 " " $3 }')
    { printf '%%global %s %s\n' version "$upstream" text_license "$(. "$1/packaging/manifest.bash" &&
        manifest artifacts kind="$kind" license)"
      awk -v package="$package" '/^Package:/ { on = $2 == package } on && sub(/^Description: /, "") {
            print "%global text_summary " toupper(substr($0, 1, 1)) substr($0, 2); printf "%%global text_description "; next }
        on && /^ / { printf "%s%s", next_line, $0 == " ." ? "" : substr($0, 2); next_line = "\\\n" } END { print "" }' "$1/debian/control"
      cat "$1/packaging/vecsum.spec"
      awk '/^[a-z]/ { version = substr($2, 2, length($2) - 2); text = "" } sub(/^  \* /, "- ") || sub(/^    /, "  ") { text = text "\n" $0 }
        /^ -- / { split($0, by, "  "); split(by[2], date, /,? /)
            print "* " date[1] " " date[3] " " date[2] " " date[4] " " substr(by[1], 5) " - " version text "\n" }' "$1/debian/changelog"
    } > "$top/vecsum.spec"
    (cd "$top" && rpmbuild "${build[@]}" "${bundled[@]}" --define "_topdir $topdir" --define "_rpmdir $4" \
        --define "_srcrpmdir $4" --define '_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm' \
        --define "tree $1" --define "unpacked $2" vecsum.spec)
}

# sealed [KEY [RPM-KEY]]: the release in the current folder made an apt flat repository and an RPM repository, its RPMs
# (by RPM-KEY where given) and both repositories signed by KEY where it is given, with its key beside them; then
# summed. Every signature of the time SOURCE_DATE_EPOCH, as deterministic as the key's algorithm (Ed25519's are).
sealed() {
    rm -rf -- Packages Release InRelease repodata vecsum-signing-key.*
    if [ -n "${1-}" ]; then
        rpmsign --addsign --define "_gpg_name ${2:-$1}" --define "__gpg $(command -v gpg)" \
            --define "_gpg_sign_cmd_extra_args --faked-system-time $SOURCE_DATE_EPOCH!" -- *.rpm > /dev/null
        gpg --batch --export -- "$1" > "$(artifact key)"
        gpg --batch --armor --export -- "$1" > "$(artifact armored)"
    fi
    # Where the release is served, and the key that the user installed after checking its fingerprint; zypper
    # checks an RPM's signature in a repository of signed metadata by pkg_gpgcheck alone.
    cat > "$(artifact sources)" << EOF
Types: deb
URIs: copy:///srv/vecsum
Suites: ./
Signed-By: /usr/share/keyrings/vecsum.gpg
EOF
    cat > "$(artifact repo)" << EOF
[vecsum]
name=vecsum
baseurl=file:///srv/vecsum
gpgcheck=1
repo_gpgcheck=1
pkg_gpgcheck=1
gpgkey=file:///etc/pki/rpm-gpg/RPM-GPG-KEY-vecsum
EOF
    touch --date="@$SOURCE_DATE_EPOCH" -- *.rpm
    apt-ftparchive packages . > Packages 2> /dev/null
    apt-ftparchive release -o APT::FTPArchive::Release::Date="$(date -Ru --date="@$SOURCE_DATE_EPOCH")" . > Release.new
    mv Release.new Release
    # Its metadata gzipped on every Debian release: Debian 13's createrepo_c would take zstd.
    createrepo_c --quiet --no-database --simple-md-filenames --general-compress-type=gz --revision "$SOURCE_DATE_EPOCH" \
        --set-timestamp-to-revision .
    signed "${1-}" --clearsign --output InRelease Release
    signed "${1-}" --armor --detach-sign --output repodata/repomd.xml.asc repodata/repomd.xml
    summed "${1-}"
}
# summed [KEY]: SHA256SUMS of every file of the current folder, signed by KEY where it is given.
summed() {
    rm -f -- "$(artifact signature)"
    find . -type f ! -name "$(artifact sums)" -printf '%P\n' | LC_ALL=C sort | xargs sha256sum -- > "$(artifact sums)"
    signed "${1-}" --armor --detach-sign --output "$(artifact signature)" "$(artifact sums)"
}
# signed KEY GPG-OPTION...: gpg's signature by KEY, where it is given, of the time SOURCE_DATE_EPOCH.
signed() { [ -z "$1" ] || gpg --batch --yes --faked-system-time "$SOURCE_DATE_EPOCH!" --local-user "$1" "${@:2}" 2> /dev/null; }

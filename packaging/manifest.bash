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

# rpm_package TREE FOLDER ARCHITECTURE OUT: into OUT, the RPM package of a tarball's FOLDER by TREE's vecsum.spec.
rpm_package() {
    rpmbuild -bb --target "$3" --define "_topdir $(mktemp -d -p "${work:?}")" --define "_rpmdir $4" \
        --define "version $upstream" --define '_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm' \
        --define "tree $1" --define "unpacked $2" "$1/packaging/vecsum.spec"
}

# sealed [KEY]: the release in the current folder made an apt flat repository and an RPM repository, its RPMs and
# both repositories signed by KEY where it is given, with its key beside them; then summed. Every signature of the
# time SOURCE_DATE_EPOCH, as deterministic as the key's algorithm (Ed25519's are).
sealed() {
    local sign=(gpg --batch --yes --faked-system-time "$SOURCE_DATE_EPOCH!" --local-user "${1-}")
    rm -rf -- Packages Release InRelease repodata vecsum-signing-key.*
    if [ -n "${1-}" ]; then
        rpmsign --addsign --define "_gpg_name $1" --define "__gpg $(command -v gpg)" \
            --define "_gpg_sign_cmd_extra_args --faked-system-time $SOURCE_DATE_EPOCH!" -- *.rpm > /dev/null
        gpg --batch --export -- "$1" > "$(artifact key)"
        gpg --batch --armor --export -- "$1" > "$(artifact armored)"
    fi
    # Where the release is served, and the key that the user installed after checking its fingerprint.
    cat > "$(artifact sources)" << EOF
Types: deb
URIs: file:///srv/vecsum
Suites: ./
Signed-By: /usr/share/keyrings/vecsum.gpg
EOF
    cat > "$(artifact repo)" << EOF
[vecsum]
name=vecsum
baseurl=file:///srv/vecsum
gpgcheck=1
repo_gpgcheck=1
gpgkey=file:///etc/pki/rpm-gpg/RPM-GPG-KEY-vecsum
EOF
    touch --date="@$SOURCE_DATE_EPOCH" -- *.rpm
    apt-ftparchive packages . > Packages 2> /dev/null
    apt-ftparchive release -o APT::FTPArchive::Release::Date="$(date -Ru --date="@$SOURCE_DATE_EPOCH")" . > Release.new
    mv Release.new Release
    createrepo_c --quiet --no-database --simple-md-filenames --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision .
    if [ -n "${1-}" ]; then
        "${sign[@]}" --clearsign --output InRelease Release 2> /dev/null
        "${sign[@]}" --armor --detach-sign --output repodata/repomd.xml.asc repodata/repomd.xml 2> /dev/null
    fi
    summed "${1-}"
}
# summed [KEY]: SHA256SUMS of every file of the current folder, signed by KEY where it is given.
summed() {
    rm -f -- "$(artifact signature)"
    find . -type f ! -name "$(artifact sums)" -printf '%P\n' | LC_ALL=C sort | xargs sha256sum -- > "$(artifact sums)"
    [ -z "${1-}" ] || gpg --batch --yes --faked-system-time "$SOURCE_DATE_EPOCH!" --local-user "$1" --armor \
        --detach-sign --output "$(artifact signature)" "$(artifact sums)" 2> /dev/null
}
